#include "server/storage/sqlite/sqlite_file_access.h"

#include <fcntl.h>
#include <grp.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <vector>

namespace hs::server {

namespace {

std::string UserName(uid_t uid) {
    std::vector<char> buffer(16384);
    passwd entry{};
    passwd* found = nullptr;
    if (getpwuid_r(uid, &entry, buffer.data(), buffer.size(), &found) == 0 && found) return found->pw_name;
    return std::to_string(uid);
}

std::string GroupName(gid_t gid) {
    std::vector<char> buffer(16384);
    group entry{};
    group* found = nullptr;
    if (getgrgid_r(gid, &entry, buffer.data(), buffer.size(), &found) == 0 && found) return found->gr_name;
    return std::to_string(gid);
}

// "PATH is owned by USER:GROUP, mode 0644", or what keeps it from being
// written when that is not its owner or mode; empty when it may be
// written. `folder`: written means files made and removed in it.
std::string Problem(const std::string& path, bool folder) {
    // With the effective user and groups, those named below.
    if (faccessat(AT_FDCWD, path.c_str(), folder ? (W_OK | X_OK) : (R_OK | W_OK), AT_EACCESS) == 0) return {};
    const int error = errno;
    if (error == ENOENT) return {};
    if (error == EROFS) return path + " is on a read-only file system";
    struct stat info {};
    if (stat(path.c_str(), &info) != 0) return path + ": " + std::strerror(errno);
    char mode[8];
    std::snprintf(mode, sizeof mode, "%04o", static_cast<unsigned>(info.st_mode & 07777));
    return (folder ? "the folder " : "") + path + " is owned by " + UserName(info.st_uid) + ":" +
           GroupName(info.st_gid) + ", mode " + mode;
}

}  // namespace

std::string SqliteAccessProblem(const std::string& databaseFile) {
    std::filesystem::path folder = std::filesystem::path(databaseFile).parent_path();
    if (folder.empty()) folder = ".";
    // The nearest folder that exists is where the missing ones are made.
    std::error_code ignored;
    while (!std::filesystem::exists(folder, ignored) && folder.has_parent_path() && folder != folder.parent_path())
        folder = folder.parent_path();
    std::string problems;
    const auto add = [&problems](const std::string& problem) {
        if (!problem.empty()) problems += (problems.empty() ? "" : "; ") + problem;
    };
    add(Problem(folder.string(), true));
    for (const char* suffix : {"", "-wal", "-shm"}) add(Problem(databaseFile + suffix, false));
    if (problems.empty()) return {};
    return problems + "; the server runs as " + UserName(geteuid()) + ":" + GroupName(getegid());
}

}  // namespace hs::server
