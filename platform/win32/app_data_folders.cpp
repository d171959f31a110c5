// Application-data folders and path building with the shell's helpers.
#include <windows.h>
#include <shlobj.h>
#include <shlwapi.h>

#include <cstring>

#include "platform/win32/win32_platform.h"

namespace hs {

bool SystemServices::GetAppDataFolder(AppDataFolder which, char* out) {
    const int id = which == AppDataFolder::MachineWide ? CSIDL_COMMON_APPDATA : CSIDL_APPDATA;
    return SHGetSpecialFolderPathA(nullptr, out, id, TRUE) != FALSE;
}

bool SystemServices::AppendPath(char* path, const char* part) {
    // PathAppendA works on a copy, so that a result longer than the path
    // buffer leaves the caller's path as it was.
    char joined[MAX_PATH];
    std::memcpy(joined, path, MAX_PATH);
    joined[MAX_PATH - 1] = '\0';
    if (!PathAppendA(joined, part)) return false;
    std::memcpy(path, joined, std::strlen(joined) + 1);
    return true;
}

bool SystemServices::CreateFolder(const char* path) { return CreateDirectoryA(path, nullptr) != FALSE; }

bool SystemServices::MayKeepFilesIn(const char* folder) {
    // A file can be made there: GetTempFileNameA creates one under a name
    // of its own, removed at once.
    char probe[MAX_PATH];
    if (GetTempFileNameA(folder, "hs", 0, probe) == 0) return false;
    DeleteFileA(probe);

    // Every file another account left there can be replaced by this one
    // (written over and removed by the rename of a save).
    const std::size_t length = std::strlen(folder);
    if (length + 3 > MAX_PATH) return false;
    char path[MAX_PATH];
    std::memcpy(path, folder, length);
    std::memcpy(path + length, "\\*", 3);
    WIN32_FIND_DATAA found;
    HANDLE search = FindFirstFileA(path, &found);
    if (search == INVALID_HANDLE_VALUE) return true;
    bool replaceable = true;
    do {
        if (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) continue;
        if (found.dwFileAttributes & FILE_ATTRIBUTE_READONLY) {
            replaceable = false;
            break;
        }
        std::strcpy(path, folder);
        if (!PathAppendA(path, found.cFileName)) continue;
        HANDLE file = CreateFileA(path, GENERIC_WRITE | DELETE,
                                  FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                  OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
        if (file != INVALID_HANDLE_VALUE) {
            CloseHandle(file);
        } else if (GetLastError() == ERROR_ACCESS_DENIED) {
            replaceable = false;  // another process holding it open is no obstacle
            break;
        }
    } while (FindNextFileA(search, &found));
    FindClose(search);
    return replaceable;
}

}  // namespace hs
