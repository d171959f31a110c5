// Small files read whole into memory with ordinary reads: a file cut short
// by another process meanwhile comes up short instead of faulting a view.
// Others may read the file meanwhile and may replace it (a save renames its
// new file over the old one).
#include <windows.h>

#include "platform/win32/win32_platform.h"

namespace hs {

namespace {

bool ReadOpenFile(HANDLE file, std::uint32_t maxSize, FileBuffer* out) {
    LARGE_INTEGER size{};
    if (GetFileType(file) != FILE_TYPE_DISK || !GetFileSizeEx(file, &size) ||
        size.QuadPart <= 0 || static_cast<unsigned long long>(size.QuadPart) > maxSize)
        return false;
    const auto total = static_cast<DWORD>(size.QuadPart);
    unsigned char* data = out->Allocate(total);
    if (!data) return false;
    DWORD done = 0;
    while (done < total) {
        DWORD n = 0;
        if (!::ReadFile(file, data + done, total - done, &n, nullptr)) return false;
        if (n == 0) return false;  // cut short meanwhile
        done += n;
    }
    unsigned char more;
    DWORD n = 0;
    return ::ReadFile(file, &more, 1, &n, nullptr) && n == 0;  // grown meanwhile
}

}  // namespace

bool SystemServices::ReadWholeFile(const char* path, std::uint32_t maxSize, FileBuffer* out) {
    out->Clear();
    HANDLE file = CreateFileA(path, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_DELETE, nullptr,
                              OPEN_EXISTING, FILE_FLAG_SEQUENTIAL_SCAN, nullptr);
    if (file == INVALID_HANDLE_VALUE) return false;
    const bool read = ReadOpenFile(file, maxSize, out);
    CloseHandle(file);
    if (!read) out->Clear();
    return read;
}

}  // namespace hs
