#include "platform/posix/folder_tree.h"

#include <sys/stat.h>

#include <cerrno>

namespace hs::posix {

bool IsFolder(const std::string& path) {
    struct stat info {};
    return stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

bool MakeFolderTree(const std::string& path, mode_t mode) {
    for (std::size_t end = path.find('/', 1); end != std::string::npos;
         end = path.find('/', end + 1)) {
        std::string level = path.substr(0, end);
        if (mkdir(level.c_str(), mode) != 0 && errno != EEXIST) return false;
    }
    if (mkdir(path.c_str(), mode) != 0 && errno != EEXIST) return false;
    return IsFolder(path);
}

}  // namespace hs::posix
