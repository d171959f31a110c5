// Inputs shared by the benchmarks: random buffers kept for the whole run,
// and scratch files and folders under /tmp that are removed at the end.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace hs::bench {

constexpr std::size_t kKiB = 1024;
constexpr std::size_t kMiB = 1024 * kKiB;

// A buffer of `size` pseudo-random bytes, 64-byte aligned, every page
// touched. Made once per size and kept until the process ends.
const unsigned char* RandomBytes(std::size_t size);

// Fills `out` with pseudo-random bytes from `seed` (splitmix64).
void FillRandom(unsigned char* out, std::size_t size, std::uint64_t seed);

// A fresh folder under /tmp, made on first use and removed with everything
// in it by RemoveScratch() at the end of the run.
std::string ScratchFolder();

// The path of `name` in the scratch folder. Files named through this are
// also removed when the run is stopped by SIGINT or SIGTERM.
std::string ScratchFile(const char* name);

// Writes `size` pseudo-random bytes to `path`, flushed to the disk so that
// no write-back runs during the measurements, and leaves it in the file
// cache.
void WriteRandomFile(const std::string& path, std::size_t size, std::uint64_t seed);

// Removes the scratch folder, if one was made. Safe to call twice.
void RemoveScratch();

}  // namespace hs::bench
