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

}  // namespace hs
