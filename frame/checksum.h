#pragma once

#include <cstdint>

namespace hs {

// The library checksum: h := (h rotated left by 5) XOR byte, from 0.
std::uint32_t ComputeChecksum(const void* data, std::uint32_t length);

}  // namespace hs
