// Files written whole, and their durable replacement of an older file.
// A FileHandle is the Win32 handle; the invalid handle is returned as null.
#include <windows.h>

#include "platform/win32/win32_platform.h"

namespace hs {

FileHandle SystemServices::CreateFileForWrite(const char* path) {
    HANDLE file = CreateFileA(path, GENERIC_WRITE, FILE_SHARE_READ, nullptr, CREATE_ALWAYS,
                              FILE_ATTRIBUTE_NORMAL | FILE_FLAG_RANDOM_ACCESS, nullptr);
    return file == INVALID_HANDLE_VALUE ? nullptr : static_cast<FileHandle>(file);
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

bool SystemServices::RenameOver(const char* from, const char* to) {
    // While another process replaces the same file, the system refuses the
    // move for a moment (access denied, a sharing violation): tried again
    // for a bounded time, so that a save never fails because another
    // process saves. A read-only file or a folder under the name fails at once.
    constexpr DWORD kRetryForMs = 1000;
    constexpr DWORD kNeverReplaced = FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_DIRECTORY;
    const DWORD started = GetTickCount();
    DWORD pause = 1;
    for (;;) {
        if (MoveFileExA(from, to, MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) return true;
        const DWORD error = GetLastError();
        if (error != ERROR_SHARING_VIOLATION && error != ERROR_ACCESS_DENIED) return false;
        const DWORD attributes = GetFileAttributesA(to);
        if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & kNeverReplaced) != 0)
            return false;
        if (GetTickCount() - started >= kRetryForMs) return false;
        ::Sleep(pause);
        pause = pause * 2 > 16 ? 16 : pause * 2;
    }
}

bool SystemServices::RemoveFile(const char* path) { return DeleteFileA(path) != FALSE; }

}  // namespace hs
