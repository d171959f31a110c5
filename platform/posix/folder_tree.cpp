/*
 * Answers questions about folders through stat, which follows links, and creates a path level by
 * level from the top down.
 */
#include "platform/posix/folder_tree.h"

#include <sys/stat.h>

#include <cerrno>

namespace hs::posix {

bool IsFolder(const std::string& path) {
    struct stat info {};
    return stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

std::string ParentFolder(const char* path) {
    const std::string text = path;
    const std::size_t cut = text.rfind('/');
    return cut == std::string::npos ? "." : cut == 0 ? "/" : text.substr(0, cut);
}

bool IsInSetgidFolder(const char* path) {
    struct stat info {};
    return stat(ParentFolder(path).c_str(), &info) == 0 && S_ISDIR(info.st_mode) &&
           (info.st_mode & S_ISGID) != 0;
}

bool MakeFolderTree(const std::string& path, mode_t mode) {
    // The search starts at 1 to skip a leading slash: "/a/b" makes "/a" here and "/a/b" after the
    // loop.
    for (std::size_t end = path.find('/', 1); end != std::string::npos;
         end = path.find('/', end + 1)) {
        std::string level = path.substr(0, end);
        if (mkdir(level.c_str(), mode) != 0 && errno != EEXIST) return false;
    }
    if (mkdir(path.c_str(), mode) != 0 && errno != EEXIST) return false;
    // mkdir reports EEXIST for a plain file too, so the last level is checked.
    return IsFolder(path);
}

}  // namespace hs::posix
