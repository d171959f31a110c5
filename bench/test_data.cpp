/*
 * Supplies benchmarks with repeatable pseudo-random data, in memory or in files, and with a
 * scratch folder under /tmp. RandomBytes keeps one buffer for each size until the process ends.
 * ScratchFolder makes the folder on first use and registers its removal for a normal exit and for
 * SIGINT and SIGTERM; the folder's state is in globals without a lock, so calls from several
 * threads need one of their own.
 */
#include "bench/test_data.h"

#include <fcntl.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <memory>
#include <stdexcept>

namespace hs::bench {

namespace {

// The buffers come from aligned_alloc, which must be paired with free and not delete.
struct FreeDeleter {
    void operator()(unsigned char* p) const { std::free(p); }
};

std::map<std::size_t, std::unique_ptr<unsigned char, FreeDeleter>>& Buffers() {
    static std::map<std::size_t, std::unique_ptr<unsigned char, FreeDeleter>> buffers;
    return buffers;
}

// The scratch folder and the files named in it, kept in plain arrays so
// that the signal handler can remove them with async-signal-safe calls only.
constexpr int kMaxFiles = 16;
char g_scratch[256] = {};
char g_files[kMaxFiles][320] = {};
int g_fileCount = 0;

void OnSignal(int signal) {
    for (int i = 0; i < g_fileCount; ++i) unlink(g_files[i]);
    rmdir(g_scratch);  // fails when other files are left; they stay in /tmp
    // Restores the default action and raises the signal again, so that the parent sees the process
    // ended by it.
    std::signal(signal, SIG_DFL);
    std::raise(signal);
}

}  // namespace

// The seed alone decides the bytes. Each step yields 8 of them and the last is cut to fit: 13
// bytes take 8 and then 5.
void FillRandom(unsigned char* out, std::size_t size, std::uint64_t seed) {
    std::uint64_t state = seed;
    std::size_t i = 0;
    while (i < size) {
        std::uint64_t z = (state += 0x9E3779B97F4A7C15ull);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
        z ^= z >> 31;
        const std::size_t n = size - i < 8 ? size - i : 8;
        std::memcpy(out + i, &z, n);
        i += n;
    }
}

const unsigned char* RandomBytes(std::size_t size) {
    auto& slot = Buffers()[size];
    if (!slot) {
        // aligned_alloc wants a multiple of the alignment: 100 becomes 128, and a size of 0 still
        // gets 64 bytes.
        const std::size_t rounded = (size + 63) / 64 * 64;
        auto* p = static_cast<unsigned char*>(std::aligned_alloc(64, rounded ? rounded : 64));
        if (!p) throw std::bad_alloc();
        FillRandom(p, size, 0x5EED0000u + size);
        slot.reset(p);
    }
    return slot.get();
}

std::string ScratchFolder() {
    // An empty first character means that there is no folder, both at the start and after
    // RemoveScratch.
    if (!g_scratch[0]) {
        char pattern[] = "/tmp/hscore-bench-XXXXXX";
        if (!mkdtemp(pattern)) throw std::runtime_error("cannot create a scratch folder in /tmp");
        std::strncpy(g_scratch, pattern, sizeof g_scratch - 1);
        std::signal(SIGINT, OnSignal);
        std::signal(SIGTERM, OnSignal);
        std::atexit(RemoveScratch);
    }
    return g_scratch;
}

std::string ScratchFile(const char* name) {
    const std::string path = ScratchFolder() + "/" + name;
    // A file beyond the 16 slots, or with too long a path, is still usable; only the signal
    // handler does not know it.
    if (g_fileCount < kMaxFiles && path.size() < sizeof g_files[0]) {
        // The path is copied before the count grows, so a signal in between finds no half-written
        // entry.
        std::strcpy(g_files[g_fileCount], path.c_str());
        ++g_fileCount;
    }
    return path;
}

void WriteRandomFile(const std::string& path, std::size_t size, std::uint64_t seed) {
    const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) throw std::runtime_error("cannot create " + path);
    constexpr std::size_t kChunk = 4 * kMiB;
    std::unique_ptr<unsigned char[]> chunk(new unsigned char[kChunk]);
    for (std::size_t done = 0; done < size;) {
        const std::size_t n = size - done < kChunk ? size - done : kChunk;
        // The offset goes into the seed so that each 4 MiB chunk starts from a different state.
        FillRandom(chunk.get(), n, seed + done);
        for (std::size_t put = 0; put < n;) {
            // write may take fewer bytes than asked, so the loop goes on from where it stopped.
            const ssize_t w = write(fd, chunk.get() + put, n - put);
            if (w <= 0) {
                close(fd);
                throw std::runtime_error("cannot write " + path);
            }
            put += static_cast<std::size_t>(w);
        }
        done += n;
    }
    fsync(fd);
    close(fd);
}

void RemoveScratch() {
    if (!g_scratch[0]) return;
    std::error_code ignored;
    std::filesystem::remove_all(g_scratch, ignored);
    // Makes a second call do nothing and lets ScratchFolder create a new folder later.
    g_scratch[0] = '\0';
    g_fileCount = 0;
}

}  // namespace hs::bench
