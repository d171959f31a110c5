// Files written whole, and their durable replacement of an older file.
// A FileHandle is the Win32 handle; the invalid handle is returned as null.
#include <windows.h>

#include "platform/win32/win32_platform.h"

namespace hs {

FileHandle SystemServices::CreateFileForWrite(const char* path) {
    HANDLE file = CreateFileA(path, GENERIC_WRITE, FILE_SHARE_READ, nullptr, CREATE_ALWAYS,
                              FILE_ATTRIBUTE_NORMAL | FILE_FLAG_RANDOM_ACCESS, nullptr);
    return file == INVALID_HANDLE_VALUE ? nullptr : file;
}

bool SystemServices::WriteFile(FileHandle file, const void* data, std::uint32_t size) {
    const auto* bytes = static_cast<const char*>(data);
    while (size > 0) {
        DWORD written = 0;
        if (!::WriteFile(static_cast<HANDLE>(file), bytes, size, &written, nullptr) || written == 0)
            return false;
        bytes += written;
        size -= written;
    }
    return true;
}

bool SystemServices::SeekFile(FileHandle file, std::uint32_t offset) {
    LONG high = 0;  // with the high word given, offsets up to 4 GiB are unsigned
    const DWORD low = SetFilePointer(static_cast<HANDLE>(file), static_cast<LONG>(offset), &high,
                                     FILE_BEGIN);
    if (low == INVALID_SET_FILE_POINTER && GetLastError() != NO_ERROR) return false;
    return low == offset && high == 0;
}

bool SystemServices::FlushFile(FileHandle file) {
    return FlushFileBuffers(static_cast<HANDLE>(file)) != FALSE;
}

bool SystemServices::CloseFile(FileHandle file) { return CloseHandle(static_cast<HANDLE>(file)) != FALSE; }

bool SystemServices::ReplaceFile(const char* from, const char* to) {
    return MoveFileExA(from, to, MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH) != FALSE;
}

bool SystemServices::RemoveFile(const char* path) { return DeleteFileA(path) != FALSE; }

}  // namespace hs
