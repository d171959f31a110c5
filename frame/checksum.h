// The library's checksum of a run of bytes: of the settings file (its
// companion), the score file and saved games, and the library's own file at
// the start of a game. It lives in frame/, the lowest layer of the library,
// so that score/ above it and the tool (tools/hscore) share this one copy.
#pragma once

#include <cstdint>

namespace hs {

// The library checksum: h := (h rotated left by 5) XOR byte, from 0.
// Runs the wide XOR fold with the fastest variant the processor has.
std::uint32_t ComputeChecksum(const void* data, std::uint32_t length);

// The checksum of bytes whose first part has the checksum `before`, the
// `length` bytes at `data` following it: a file's checksum taken piece by
// piece as it is written. ContinueChecksum(ComputeChecksum(a), b) is the
// checksum of a followed by b.
std::uint32_t ContinueChecksum(std::uint32_t before, const void* data, std::uint32_t length);

// The variants of the wide XOR fold inside ComputeChecksum; all give the
// same result.
enum class ChecksumFold { Words, Sse2, Avx2 };

// Whether this build and this processor can run the variant.
bool ChecksumFoldAvailable(ChecksumFold fold);

// ComputeChecksum with the given variant, which must be available.
std::uint32_t ComputeChecksumWith(ChecksumFold fold, const void* data, std::uint32_t length);

}  // namespace hs
