// The names in a folder.
#include <dirent.h>

#include <cstring>

#include "platform/posix/posix_platform.h"

namespace hs {

bool SystemServices::VisitFolder(const char* folder, FolderVisitor visit, void* context) {
    DIR* entries = opendir(folder);
    if (!entries) return false;
    while (const dirent* entry = readdir(entries)) {
        if (std::strcmp(entry->d_name, ".") == 0 || std::strcmp(entry->d_name, "..") == 0)
            continue;
        visit(entry->d_name, context);
    }
    closedir(entries);
    return true;
}

}  // namespace hs
