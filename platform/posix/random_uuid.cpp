// New random UUIDs, laid out like the Windows UUID structure.
#include <fcntl.h>
#include <sys/random.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>

#include "platform/posix/posix_platform.h"

namespace hs::posix {

namespace {

constexpr std::size_t kUuidSize = 16;

bool ReadUrandom(unsigned char* out, std::size_t size) {
    const int fd = open("/dev/urandom", O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    std::size_t done = 0;
    while (done < size) {
        const ssize_t n = read(fd, out + done, size - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        done += static_cast<std::size_t>(n);
    }
    close(fd);
    return done == size;
}

bool RandomBytes(unsigned char* out, std::size_t size) {
    std::size_t done = 0;
    while (done < size) {
        const ssize_t n = getrandom(out + done, size - done, 0);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return ReadUrandom(out, size);  // no getrandom on this kernel
        done += static_cast<std::size_t>(n);
    }
    return true;
}

}  // namespace

}  // namespace hs::posix

namespace hs {

using namespace posix;

bool SystemServices::NewUuid(unsigned char* out) {
    if (!RandomBytes(out, kUuidSize)) return false;
    // Version 4 in the high half of the third field, which is stored
    // little-endian, so in byte 7; the variant bits 10 in byte 8.
    out[7] = static_cast<unsigned char>((out[7] & 0x0F) | 0x40);
    out[8] = static_cast<unsigned char>((out[8] & 0x3F) | 0x80);
    return true;
}

}  // namespace hs
