// The plain XOR read: every byte of a buffer read once and folded into one
// word. Nothing can read a buffer faster than this, so it stands for the
// memory limit of the checksums.
#pragma once

#include <cstddef>
#include <cstdint>

namespace hs::bench {

std::uint64_t XorRead(const unsigned char* data, std::size_t size);

}  // namespace hs::bench
