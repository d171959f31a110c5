// The page file, created anew for every page shown.
#include <windows.h>

#include "platform/win32/win32_platform.h"

namespace hs {

FileHandle SystemServices::CreatePageFile(const char* path) {
    HANDLE file = CreateFileA(path, GENERIC_WRITE, FILE_SHARE_READ, nullptr, CREATE_ALWAYS,
                              FILE_ATTRIBUTE_NORMAL | FILE_FLAG_SEQUENTIAL_SCAN, nullptr);
    return file == INVALID_HANDLE_VALUE ? nullptr : static_cast<FileHandle>(file);
}

}  // namespace hs
