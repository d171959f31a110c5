#include "platform/posix/xdg_base_dirs.h"

#include <cstdlib>

namespace hs::posix {

namespace {

// A variable counts only when it holds an absolute path; relative ones are
// ignored, as the base-directory rules ask.
bool IsAbsolute(const char* path) { return path && path[0] == '/'; }

std::string UserFolder(const char* variable, const char* belowHome) {
    const char* value = std::getenv(variable);
    if (IsAbsolute(value)) return value;
    const char* home = std::getenv("HOME");
    if (!IsAbsolute(home)) return {};
    std::string path = home;
    if (path.back() != '/') path += '/';
    return path + belowHome;
}

}  // namespace

std::string XdgDataHome() { return UserFolder("XDG_DATA_HOME", ".local/share"); }

std::string XdgConfigHome() { return UserFolder("XDG_CONFIG_HOME", ".config"); }

std::string XdgFirstConfigDir() {
    const char* value = std::getenv("XDG_CONFIG_DIRS");
    std::string first = value ? std::string(value).substr(0, std::string(value).find(':')) : "";
    return IsAbsolute(first.c_str()) ? first : "/etc/xdg";
}

}  // namespace hs::posix
