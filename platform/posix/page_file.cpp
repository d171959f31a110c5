// The page file, created anew for every page shown.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "platform/posix/file_handle.h"
#include "platform/posix/posix_platform.h"

namespace hs {

FileHandle SystemServices::CreatePageFile(const char* path) {
    // O_NOFOLLOW: a symbolic link in place of the file is refused, never
    // followed. O_NONBLOCK keeps a FIFO there from blocking the open; it is
    // then refused as not a regular file.
    const int fd = open(path, O_WRONLY | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0600);
    if (fd < 0) return nullptr;
    struct stat info {};
    // A file without the owner's write permission counts as read-only and is
    // not replaced, as on Windows, also when the process could override it.
    // errno tells why, for the diagnostics.
    bool usable = fstat(fd, &info) == 0;
    if (usable && !S_ISREG(info.st_mode)) usable = false, errno = EINVAL;
    if (usable && info.st_uid != geteuid()) usable = false, errno = EPERM;
    if (usable && (info.st_mode & S_IWUSR) == 0) usable = false, errno = EACCES;
    usable = usable && ftruncate(fd, 0) == 0;
    if (!usable) {
        const int error = errno;
        close(fd);
        errno = error;
        return nullptr;
    }
    return posix::HandleFromFd(fd);
}

}  // namespace hs
