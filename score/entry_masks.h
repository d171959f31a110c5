// The fixed masks of the score entry. These values are part of every stored
// score and saved-game file: once chosen they must never change, or stored
// lives logs decode to other numbers.
#pragma once

#include <cstdint>

namespace hs {

// Seeds the key of the Lives counter: key := tick XOR this mask.
constexpr std::uint32_t kLivesKeySeedMask = 0x5A3C96E1u;
// Masks the lives value in a LivesRecord (with the record's Time).
constexpr std::uint32_t kLivesCodeMask = 0x2F81D4B7u;
// Masks the score value in a LivesRecord (with the record's Time).
constexpr std::uint32_t kScoreCodeMask = 0xC61E7A93u;

static_assert(kLivesCodeMask != kScoreCodeMask, "the two code masks differ");

}  // namespace hs
