// The folder of the page file: a private folder of the user's own.
//
// The page is written under a fixed name, so in a folder that others can
// write to (such as /tmp) another user could place a link there beforehand.
// The folder is therefore
//   $XDG_RUNTIME_DIR/hscoredll            when XDG_RUNTIME_DIR is set, else
//   ${TMPDIR:-/tmp}/hscoredll-<uid>
// created with mode 0700 and accepted only when it is a real folder (not a
// symbolic link), owned by the effective user and of mode 0700. When another
// user (or anything else) already holds that name, the process makes a fresh
// private folder beside it with mkdtemp and keeps using that one.
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <mutex>
#include <string>

#include "platform/bounded_copy.h"
#include "platform/posix/posix_platform.h"

namespace hs::posix {

namespace {

bool IsAbsolute(const char* path) { return path && path[0] == '/'; }

std::string WithoutTrailingSlashes(std::string path) {
    while (path.size() > 1 && path.back() == '/') path.pop_back();
    return path;
}

std::string PrivateFolderPath() {
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    if (IsAbsolute(runtime)) return WithoutTrailingSlashes(runtime) + "/hscoredll";
    const char* temporary = std::getenv("TMPDIR");
    std::string base = IsAbsolute(temporary) ? WithoutTrailingSlashes(temporary) : "/tmp";
    if (base == "/") base.clear();
    return base + "/hscoredll-" + std::to_string(static_cast<unsigned long>(geteuid()));
}

// True when `path` is a folder (not a link) of the effective user with mode 0700.
bool IsPrivateFolder(const std::string& path) {
    struct stat info {};
    return lstat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode) &&
           info.st_uid == geteuid() && (info.st_mode & 07777) == 0700;
}

}  // namespace

}  // namespace hs::posix

namespace hs {

using namespace posix;

bool SystemServices::TempFolder(char* out, std::size_t size) {
    std::string folder = PrivateFolderPath();
    if (mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) return false;
    if (!IsPrivateFolder(folder)) {
        // The folder made in place of the usual one, for the process's life.
        static std::mutex guard;
        static std::string fresh;
        std::lock_guard<std::mutex> lock(guard);
        if (fresh.empty() || !IsPrivateFolder(fresh)) {
            std::string pattern = folder + "-XXXXXX";
            if (!mkdtemp(&pattern[0])) return false;
            fresh = pattern;
        }
        folder = fresh;
    }
    return CopyBounded((folder + '/').c_str(), out, size);
}

}  // namespace hs
