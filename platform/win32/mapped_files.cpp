// Whole-file mapping. While a file is mapped, others may read it but not
// write it.
#include <windows.h>

#include "platform/win32/win32_platform.h"

namespace hs {

bool SystemServices::MapFile(const char* path, bool writable, FileMapping* out) {
    *out = FileMapping{};
    HANDLE file = CreateFileA(path, writable ? GENERIC_READ | GENERIC_WRITE : GENERIC_READ,
                              FILE_SHARE_READ, nullptr, OPEN_EXISTING, FILE_FLAG_RANDOM_ACCESS,
                              nullptr);
    if (file == INVALID_HANDLE_VALUE) return false;
    out->file = static_cast<FileHandle>(file);
    out->size = GetFileSize(file, nullptr);

    // Maximum size 0 maps the whole file; an empty file cannot be mapped.
    HANDLE mapping = CreateFileMappingA(file, nullptr, writable ? PAGE_READWRITE : PAGE_READONLY,
                                        0, 0, nullptr);
    if (!mapping) return false;
    out->mapping = static_cast<MappingHandle>(mapping);

    void* view = MapViewOfFile(mapping, writable ? FILE_MAP_ALL_ACCESS : FILE_MAP_READ, 0, 0, 0);
    if (!view) return false;
    out->view = view;
    return true;
}

void SystemServices::UnmapFile(FileMapping* m) {
    if (m->view) {
        FlushViewOfFile(m->view, 0);
        UnmapViewOfFile(m->view);
    }
    if (m->mapping) CloseHandle(static_cast<HANDLE>(m->mapping));
    if (m->file) CloseHandle(static_cast<HANDLE>(m->file));
    *m = FileMapping{};
}

}  // namespace hs
