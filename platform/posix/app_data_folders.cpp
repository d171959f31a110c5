// Application-data folders and path building.
//
// Machine-wide data lives in /var/games, or in the folder that
// HSCORE_MACHINE_DATA_DIR names; it is used only when it exists and the user
// may write to it, and is never created. Per-user data lives in
// $XDG_DATA_HOME (by default $HOME/.local/share), created when absent.
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/posix/bounded_copy.h"
#include "platform/posix/folder_tree.h"
#include "platform/posix/posix_platform.h"
#include "platform/posix/xdg_base_dirs.h"

namespace hs::posix {

namespace {

constexpr const char* kDefaultMachineDataFolder = "/var/games";

std::string MachineDataFolder() {
    const char* chosen = std::getenv(kMachineDataEnv);
    std::string folder = (chosen && chosen[0]) ? chosen : kDefaultMachineDataFolder;
    if (!IsFolder(folder) || access(folder.c_str(), W_OK) != 0) return {};
    return folder;
}

std::string UserDataFolder() {
    std::string folder = XdgDataHome();
    if (folder.empty() || !MakeFolderTree(folder, 0700)) return {};
    return folder;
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

bool SystemServices::CreateFolder(const char* path) { return mkdir(path, 0755) == 0; }

}  // namespace hs
