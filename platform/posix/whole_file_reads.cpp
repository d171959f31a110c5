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

bool ReadOpenFile(int fd, std::uint32_t maxSize, FileBuffer* out) {
    struct stat info {};
    // Only regular files, non-empty, no larger than the caller accepts.
    if (fstat(fd, &info) != 0 || !S_ISREG(info.st_mode) || info.st_size <= 0 ||
        static_cast<std::uint64_t>(info.st_size) > maxSize)
        return false;
    const auto size = static_cast<std::size_t>(info.st_size);
    unsigned char* data = out->Allocate(static_cast<std::uint32_t>(size));
    if (!data) return false;
    PreferLargePages(data, size);
    if (ReadFully(fd, data, size) != static_cast<long long>(size)) return false;
    unsigned char more;
    return ReadFully(fd, &more, 1) == 0;  // grown meanwhile: no consistent content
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
    close(fd);
    if (!read) out->Clear();
    return read;
}

}  // namespace hs
