// Small files read whole into memory with ordinary reads. A mapping would
// turn a file cut short by another process into a fault of the game (SIGBUS
// on touching a page past the new end); a read only comes up short.
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>

#include "platform/posix/posix_platform.h"

namespace hs::posix {

namespace {

// Reads up to `size` bytes; the number read (short at the end of the file),
// or -1 on an error.
long long ReadFully(int fd, unsigned char* data, std::size_t size) {
    std::size_t done = 0;
    while (done < size) {
        const ssize_t n = read(fd, data + done, size - done);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return -1;
        if (n == 0) break;
        done += static_cast<std::size_t>(n);
    }
    return static_cast<long long>(done);
}

// Large buffers in pages of 2 MiB where the system has them: a score file of
// tens of MiB then costs a few dozen page faults instead of thousands.
void PreferLargePages(unsigned char* data, std::size_t size) {
    constexpr std::uintptr_t kLargePage = std::uintptr_t{2} << 20;
    const auto start = (reinterpret_cast<std::uintptr_t>(data) + kLargePage - 1) & ~(kLargePage - 1);
    const auto end = (reinterpret_cast<std::uintptr_t>(data) + size) & ~(kLargePage - 1);
    if (end > start) madvise(reinterpret_cast<void*>(start), end - start, MADV_HUGEPAGE);
}

// Fails with `error` as the reason (errno) that the diagnostics tell.
bool Refused(int error) {
    errno = error;
    return false;
}

bool ReadOpenFile(int fd, std::uint32_t maxSize, FileBuffer* out) {
    struct stat info {};
    // Only regular files, non-empty, no larger than the caller accepts.
    if (fstat(fd, &info) != 0) return false;
    if (!S_ISREG(info.st_mode)) return Refused(S_ISDIR(info.st_mode) ? EISDIR : EINVAL);
    if (info.st_size <= 0) return Refused(ENODATA);
    if (static_cast<std::uint64_t>(info.st_size) > maxSize) return Refused(EFBIG);
    const auto size = static_cast<std::size_t>(info.st_size);
    unsigned char* data = out->Allocate(static_cast<std::uint32_t>(size));
    if (!data) return Refused(ENOMEM);
    PreferLargePages(data, size);
    const long long done = ReadFully(fd, data, size);
    if (done < 0) return false;
    if (done != static_cast<long long>(size)) return Refused(EAGAIN);  // cut short meanwhile
    unsigned char more;
    const long long extra = ReadFully(fd, &more, 1);
    if (extra < 0) return false;
    return extra == 0 || Refused(EAGAIN);  // grown meanwhile: no consistent content
}

}  // namespace

}  // namespace hs::posix

namespace hs {

using namespace posix;

bool SystemServices::ReadWholeFile(const char* path, std::uint32_t maxSize, FileBuffer* out) {
    out->Clear();
    // Non-blocking, so that a pipe under the name is refused rather than
    // waited on; for a regular file the flag changes nothing.
    const int fd = open(path, O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return false;
    const bool read = ReadOpenFile(fd, maxSize, out);
    const int error = errno;
    close(fd);
    if (!read) {
        out->Clear();
        errno = error;
    }
    return read;
}

}  // namespace hs
