// Stamps of stored files: identity, size and times from fstat, and the
// file's first bytes.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "platform/posix/posix_platform.h"

namespace hs {

bool SystemServices::ReadFileStamp(const char* path, FileStamp* out) {
    *out = FileStamp{};
    // No pipe under the name may block the game.
    const int fd = open(path, O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return false;
    struct stat info {};
    // Asking the open descriptor, not the path, keeps the stamp and the first bytes those of one
    // file even if another is renamed over the path meanwhile.
    if (fstat(fd, &info) != 0) {
        close(fd);
        return false;
    }
    out->volume = static_cast<std::uint64_t>(info.st_dev);
    out->id = static_cast<std::uint64_t>(info.st_ino);
    out->size = static_cast<std::uint64_t>(info.st_size);
    // Seconds and nanoseconds join into one number: 2 s and 5 ns give 2000000005.
    out->modified = static_cast<std::uint64_t>(info.st_mtim.tv_sec) * 1000000000u +
                    static_cast<std::uint64_t>(info.st_mtim.tv_nsec);
    out->changed = static_cast<std::uint64_t>(info.st_ctim.tv_sec) * 1000000000u +
                   static_cast<std::uint64_t>(info.st_ctim.tv_nsec);
    if (S_ISREG(info.st_mode)) {
        std::size_t got = 0;
        // A read may return fewer bytes than asked, so the next one starts at offset `got`. A file
        // shorter than `head` ends the loop at 0 bytes, and the rest keeps its initial value.
        while (got < sizeof out->head) {
            const ssize_t n = pread(fd, out->head + got, sizeof out->head - got,
                                    static_cast<off_t>(got));
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) break;
            got += static_cast<std::size_t>(n);
        }
    }
    close(fd);
    return true;
}

}  // namespace hs
