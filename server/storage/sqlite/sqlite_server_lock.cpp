#include "server/storage/sqlite/sqlite_server_lock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>

#include "server/storage/score_store.h"
#include "server/storage/sqlite/sqlite_file_access.h"

namespace hs::server {

namespace {

// The process id written in the lock file, or empty.
std::string HolderOf(int descriptor) {
    char text[32] = {};
    const ssize_t got = pread(descriptor, text, sizeof text - 1, 0);
    std::string pid(text, got > 0 ? static_cast<std::size_t>(got) : 0);
    while (!pid.empty() && (pid.back() == '\n' || pid.back() == ' ')) pid.pop_back();
    if (pid.empty() || pid.find_first_not_of("0123456789") != std::string::npos) return {};
    return pid;
}

}  // namespace

SqliteServerLock::SqliteServerLock(const std::string& databaseFile) : path_(databaseFile + ".lock") {
    std::error_code ignored;
    const std::filesystem::path folder = std::filesystem::path(path_).parent_path();
    if (!folder.empty()) std::filesystem::create_directories(folder, ignored);
    descriptor_ = open(path_.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0640);
    if (descriptor_ < 0) {
        const int error = errno;
        const std::string access = SqliteAccessProblem(databaseFile);
        throw StoreError("the SQLite database " + databaseFile + " cannot be written: " +
                         (access.empty() ? path_ + ": " + std::strerror(error) : access));
    }
    if (flock(descriptor_, LOCK_EX | LOCK_NB) != 0) {
        const int error = errno;
        const std::string holder = error == EWOULDBLOCK ? HolderOf(descriptor_) : std::string();
        close(descriptor_);
        descriptor_ = -1;
        if (error != EWOULDBLOCK) throw StoreError("cannot lock " + path_ + ": " + std::strerror(error));
        throw StoreError("the SQLite database " + databaseFile + " is served by another hscore-server (" +
                         (holder.empty() ? std::string("its process id is not known yet") : "process " + holder) +
                         "): one server writes a SQLite file; stop that one first, or share a postgresql://"
                         " database between servers");
    }
    // Should the write fail, the lock holds all the same: the next server
    // only cannot name this one.
    const std::string pid = std::to_string(getpid()) + "\n";
    if (ftruncate(descriptor_, 0) == 0 && pwrite(descriptor_, pid.data(), pid.size(), 0) < 0) return;
}

SqliteServerLock::~SqliteServerLock() {
    if (descriptor_ >= 0) {
        // The file stays: removing it would let a server that opened it
        // before the removal lock a file that the next one no longer sees.
        if (ftruncate(descriptor_, 0) == 0) fsync(descriptor_);
        close(descriptor_);
    }
}

}  // namespace hs::server
