// Application-data folders and path building.
//
// Machine-wide data lives in /var/games, or in the folder that
// HSCORE_MACHINE_DATA_DIR names; it is used only when it exists and the user
// may write to it, and is never created. Per-user data lives in
// $XDG_DATA_HOME (by default $HOME/.local/share), created when absent.
//
// Several accounts share the machine-wide folder, so a storage folder below
// it is kept only when nobody else can reach into it: every level below the
// data folder is a real folder (no link) that only the user, root or the
// members of a group of the user's can change, and the user may replace
// files in the last one (MayKeepFilesIn). Below a setgid folder (the
// /var/games convention of a games group) new folders take the group with
// mode 02775 and written files 0664, so that every member can save.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "platform/bounded_copy.h"
#include "platform/posix/folder_tree.h"
#include "platform/posix/posix_platform.h"
#include "platform/posix/xdg_base_dirs.h"

namespace hs::posix {

namespace {

constexpr const char* kDefaultMachineDataFolder = "/var/games";

std::string ChosenMachineDataFolder() {
    const char* chosen = std::getenv(kMachineDataEnv);
    std::string folder = (chosen && chosen[0]) ? chosen : kDefaultMachineDataFolder;
    while (folder.size() > 1 && folder.back() == '/') folder.pop_back();
    return folder;
}

std::string MachineDataFolder() {
    std::string folder = ChosenMachineDataFolder();
    if (!IsFolder(folder) || access(folder.c_str(), W_OK) != 0) return {};
    return folder;
}

std::string UserDataFolder() {
    std::string folder = XdgDataHome();
    if (folder.empty() || !MakeFolderTree(folder, 0700)) return {};
    return folder;
}

// Whether the process acts with `group`, as its own or a supplementary one.
bool IsMemberOf(gid_t group) {
    if (group == getegid()) return true;
    const int count = getgroups(0, nullptr);
    if (count <= 0) return false;
    std::vector<gid_t> groups(static_cast<std::size_t>(count));
    const int filled = getgroups(count, groups.data());
    return filled > 0 && std::find(groups.begin(), groups.begin() + filled, group) !=
                             groups.begin() + filled;
}

// Whether a level (from lstat) is a folder that only the user, root and the
// members of one of the user's groups can change.
bool IsTrustedLevel(const struct stat& info) {
    if (!S_ISDIR(info.st_mode)) return false;  // a link, or no folder at all
    if (info.st_mode & S_IWOTH) return false;
    const bool ourGroup = IsMemberOf(info.st_gid);
    if ((info.st_mode & S_IWGRP) && !ourGroup) return false;
    return info.st_uid == geteuid() || info.st_uid == 0 ||
           ((info.st_mode & S_ISGID) && ourGroup);
}

}  // namespace

}  // namespace hs::posix

namespace hs {

using namespace posix;

bool SystemServices::GetAppDataFolder(AppDataFolder which, char* out) {
    std::string folder = which == AppDataFolder::MachineWide ? MachineDataFolder() : UserDataFolder();
    return !folder.empty() && CopyBounded(folder.c_str(), folder.size(), out, kMaxPath);
}

bool SystemServices::AppendPath(char* path, const char* part) {
    std::size_t length = std::strlen(path);
    if (length > 0)
        while (*part == '/') ++part;  // one separator between, never two
    std::size_t partLength = std::strlen(part);
    if (partLength == 0) return true;
    bool separator = length > 0 && path[length - 1] != '/';
    std::size_t total = length + (separator ? 1 : 0) + partLength;
    if (total + 1 > kMaxPath) return false;
    if (separator) path[length++] = '/';
    std::memcpy(path + length, part, partLength + 1);
    return true;
}

bool SystemServices::CreateFolder(const char* path) {
    const bool shared = IsInSetgidFolder(path);
    if (mkdir(path, shared ? 02775 : 0755) != 0) return false;
    if (shared) {
        // The umask would keep the group from writing; the new folder is
        // opened without following a link, should one replace it meanwhile.
        const int fd = open(path, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (fd >= 0) {
            fchmod(fd, 02775);
            close(fd);
        }
    }
    return true;
}

bool SystemServices::MayKeepFilesIn(const char* folder) {
    const std::string base = ChosenMachineDataFolder();
    const std::string path = folder;
    const std::size_t start = base == "/" ? 0 : base.size();
    if (path.compare(0, base.size(), base) != 0 || path.size() <= start || path[start] != '/')
        return false;
    struct stat info {};
    for (std::size_t end = path.find('/', start + 1);; end = path.find('/', end + 1)) {
        const std::string level = path.substr(0, end);
        if (lstat(level.c_str(), &info) != 0 || !IsTrustedLevel(info)) return false;
        if (end == std::string::npos) break;
    }
    // The last level: files can be made there, and replaced whoever made
    // them (in a sticky folder only its owner may).
    if (faccessat(AT_FDCWD, folder, W_OK | X_OK, AT_EACCESS) != 0) return false;
    return !(info.st_mode & S_ISVTX) || info.st_uid == geteuid();
}

}  // namespace hs
