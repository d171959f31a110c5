// Stamps of stored files: volume, file index, size and times from
// GetFileInformationByHandle, and the file's first bytes.
#include <windows.h>

#include "platform/win32/win32_platform.h"

namespace hs {

namespace {

std::uint64_t Join(DWORD high, DWORD low) { return std::uint64_t{high} << 32 | low; }

}  // namespace

bool SystemServices::ReadFileStamp(const char* path, FileStamp* out) {
    *out = FileStamp{};
    HANDLE file = CreateFileA(path, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                              nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return false;
    BY_HANDLE_FILE_INFORMATION info{};
    const bool known = GetFileInformationByHandle(file, &info) != FALSE;
    if (known) {
        out->volume = info.dwVolumeSerialNumber;
        out->id = Join(info.nFileIndexHigh, info.nFileIndexLow);
        out->size = Join(info.nFileSizeHigh, info.nFileSizeLow);
        out->modified = Join(info.ftLastWriteTime.dwHighDateTime, info.ftLastWriteTime.dwLowDateTime);
        out->changed = Join(info.ftCreationTime.dwHighDateTime, info.ftCreationTime.dwLowDateTime);
        DWORD got = 0;
        if (!::ReadFile(file, out->head, sizeof out->head, &got, nullptr)) got = 0;
        for (DWORD i = got; i < sizeof out->head; ++i) out->head[i] = 0;
    }
    CloseHandle(file);
    if (!known) *out = FileStamp{};
    return known;
}

}  // namespace hs
