/*
 * Keeps at most one platform mapping, whose view pointer alone decides whether the file counts as
 * open.
 */
#include "frame/mapped_file.h"

namespace hs {

bool MappedFile::Open(const char* path, Mode mode) {
    Close();
    return Sys().MapFile(path, mode == ModeReadWrite, &mapping_) && IsOpen();
}

void MappedFile::Close() {
    if (mapping_.file || mapping_.mapping || mapping_.view) Sys().UnmapFile(&mapping_);
    mapping_ = FileMapping{};
}

}  // namespace hs
