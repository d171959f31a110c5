// The names in a folder, and a name as the system finds it.
#include <windows.h>

#include <cstring>
#include <string>

#include "platform/bounded_copy.h"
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

// The system finds names in any case itself: the path as it is, unchecked,
// so that finding a name asks the system nothing (the read that follows
// tells whether the file is there).
NameMatch SystemServices::FindFileName(const char* path, char* out, std::size_t size) {
    return CopyBounded(path, out, size) ? NameMatch::Found : NameMatch::Missing;
}

}  // namespace hs
