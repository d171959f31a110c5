// Input of the fuzz targets of the hscore tool: the tool reads files and
// standard input, so the input becomes an anonymous in-memory file, named by
// its /proc/self/fd path, or standard input itself. The tool's report goes
// to /dev/null.
#pragma once

#include <sys/mman.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace hs::fuzz {

inline void SilenceStandardOutput() {
    if (!std::freopen("/dev/null", "w", stdout)) std::abort();
}

// One in-memory file per name, holding `size` bytes; returns its path.
inline std::string InputFile(const char* name, const std::uint8_t* data, std::size_t size) {
    const int fd = memfd_create(name, MFD_CLOEXEC);
    if (fd < 0) std::abort();
    std::size_t done = 0;
    while (done < size) {
        const ssize_t n = write(fd, data + done, size - done);
        if (n <= 0) std::abort();
        done += static_cast<std::size_t>(n);
    }
    static int previous = -1;  // the file of the last input, closed now
    if (previous >= 0) close(previous);
    previous = fd;
    return "/proc/self/fd/" + std::to_string(fd);
}

// Makes standard input read `size` bytes from the start.
inline void InputAsStandardInput(const std::uint8_t* data, std::size_t size) {
    const std::string path = InputFile("stdin-input", data, size);
    if (!std::freopen(path.c_str(), "rb", stdin)) std::abort();
}

}  // namespace hs::fuzz
