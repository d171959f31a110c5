// Locks of lock files between processes: flock() on a descriptor of the
// lock file. The kernel ends the lock when the last descriptor closes, the
// death of the holder included, so the file itself never counts as held.
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>

#include "platform/posix/file_handle.h"
#include "platform/posix/posix_platform.h"

namespace hs::posix {

namespace {

constexpr int kOpenFlags = O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC;
constexpr long kFirstPauseNs = 1000000L;  // 1 ms, doubled up to
constexpr long kLongestPauseNs = 8000000L;

std::uint64_t NowNs() {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<std::uint64_t>(now.tv_sec) * 1000000000u +
           static_cast<std::uint64_t>(now.tv_nsec);
}

// The lock file, created when absent; read-only where this user may not
// write it (flock needs no write access). -1 when it is no regular file.
int OpenLockFile(const char* path) {
    int fd = open(path, O_RDWR | O_CREAT | kOpenFlags, 0644);
    if (fd < 0 && (errno == EACCES || errno == EROFS)) fd = open(path, O_RDONLY | kOpenFlags);
    if (fd < 0) return -1;
    struct stat info {};
    if (fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        close(fd);
        return -1;
    }
    return fd;
}

}  // namespace

}  // namespace hs::posix

namespace hs {

using namespace posix;

LockResult SystemServices::TakeFileLock(const char* path, LockKind kind, std::uint32_t timeoutMs,
                                        LockHandle* out) {
    *out = nullptr;
    const int fd = OpenLockFile(path);
    if (fd < 0) return LockResult::Unavailable;
    const int operation = (kind == LockKind::Exclusive ? LOCK_EX : LOCK_SH) | LOCK_NB;
    const std::uint64_t deadline = NowNs() + std::uint64_t{timeoutMs} * 1000000u;
    long pause = kFirstPauseNs;
    for (;;) {
        if (flock(fd, operation) == 0) {
            *out = HandleFromFd<LockHandle>(fd);
            return LockResult::Taken;
        }
        const int error = errno;
        if (error == EINTR) continue;
        const std::uint64_t now = NowNs();
        if (error != EWOULDBLOCK || now >= deadline) {
            close(fd);
            return error == EWOULDBLOCK ? LockResult::TimedOut : LockResult::Unavailable;
        }
        const std::uint64_t left = deadline - now;
        timespec wait{0, left < static_cast<std::uint64_t>(pause) ? static_cast<long>(left) : pause};
        nanosleep(&wait, nullptr);
        pause = pause * 2 > kLongestPauseNs ? kLongestPauseNs : pause * 2;
    }
}

void SystemServices::ReleaseFileLock(LockHandle lock) {
    if (lock) close(FdFromHandle(lock));  // closing the only descriptor ends the lock
}

}  // namespace hs
