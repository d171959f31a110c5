// The names in a folder.
#include <windows.h>

#include <cstring>
#include <string>

#include "platform/win32/win32_platform.h"

namespace hs {

bool SystemServices::VisitFolder(const char* folder, FolderVisitor visit, void* context) {
    const std::string pattern = std::string(folder) + "\\*";
    WIN32_FIND_DATAA found;
    HANDLE search = FindFirstFileA(pattern.c_str(), &found);
    if (search == INVALID_HANDLE_VALUE) return GetLastError() == ERROR_FILE_NOT_FOUND;
    do {
        if (std::strcmp(found.cFileName, ".") != 0 && std::strcmp(found.cFileName, "..") != 0)
            visit(found.cFileName, context);
    } while (FindNextFileA(search, &found));
    FindClose(search);
    return true;
}

}  // namespace hs
