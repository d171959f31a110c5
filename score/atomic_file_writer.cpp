#include "score/atomic_file_writer.h"

#include <cstring>

#include "platform/platform.h"

namespace hs {

namespace {

constexpr char kTemporaryExtension[] = ".tmp";

}  // namespace

bool TemporaryPathFor(const char* path, char* out) {
    std::size_t length = std::strlen(path);
    // The extension is the last dot of the last path part, if any; a name
    // that already ends in ".tmp" keeps it and gets another.
    std::size_t stem = length;
    for (std::size_t i = length; i > 0; --i) {
        const char c = path[i - 1];
        if (c == '/' || c == '\\') break;
        if (c == '.') {
            stem = i - 1;
            break;
        }
    }
    if (std::strcmp(path + stem, kTemporaryExtension) == 0) stem = length;
    if (stem + sizeof kTemporaryExtension > kMaxPath) return false;
    std::memcpy(out, path, stem);
    std::memcpy(out + stem, kTemporaryExtension, sizeof kTemporaryExtension);
    return true;
}

bool WriteFileAtomically(const char* path, const void* data, std::uint32_t size) {
    char temporary[kMaxPath];
    if (!TemporaryPathFor(path, temporary)) return false;
    // Whatever an earlier save, another program or another user left under
    // the temporary name goes first (a link is removed, not its target).
    Sys().RemoveFile(temporary);
    FileHandle file = Sys().CreateFileForWrite(temporary);
    if (!file) return false;
    bool ok = Sys().WriteFile(file, data, size);
    ok = ok && Sys().FlushFile(file);
    ok = Sys().CloseFile(file) && ok;
    ok = ok && Sys().ReplaceFile(temporary, path);
    if (!ok) Sys().RemoveFile(temporary);
    return ok;
}

}  // namespace hs
