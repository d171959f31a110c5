/*
 * Masks a counter with a key that each write derives from the previous key and the new value.
 */
#include "score/masked_counter.h"

namespace hs {

namespace {

std::uint32_t RotateLeft3(std::uint32_t word) { return (word << 3) | (word >> 29); }

}  // namespace

std::int32_t MaskedCounter::Read() const { return static_cast<std::int32_t>(Stored ^ Key); }

void MaskedCounter::Write(std::int32_t value) {
    const auto plain = static_cast<std::uint32_t>(value);
    // From key 1, writing 5 gives key 32 and stored word 37; 37 XOR 32 reads back as 5.
    Key = RotateLeft3(Key ^ plain);
    Stored = plain ^ Key;
}

}  // namespace hs
