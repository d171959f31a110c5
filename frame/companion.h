// The checksum-companion rule: N is verified by N followed by ".crc" holding
// N's checksum as 4 little-endian bytes.
#pragma once

#include <cstddef>
#include <cstdint>

namespace hs {

constexpr const char* kCompanionSuffix = ".crc";

// Writes `name` followed by ".crc" into `out` of `size` bytes; false when it
// would not fit.
bool CompanionName(const char* name, char* out, std::size_t size);

// Whether `companion` (of `companionSize` bytes) verifies `data`.
bool CompanionMatches(const void* data, std::uint32_t size, const void* companion,
                      std::uint32_t companionSize);

}  // namespace hs
