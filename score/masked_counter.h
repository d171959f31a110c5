// A 32-bit integer kept in memory only in masked form.
#pragma once

#include <cstdint>
#include <type_traits>

namespace hs {

// Two words, in this order: the value XOR the key, and the key. Every write,
// even of an unchanged value, moves the key on, so the stored word of a
// counter keeps changing while the game runs.
struct MaskedCounter {
    std::uint32_t Stored;
    std::uint32_t Key;

    // The value, taken as a signed 32-bit integer.
    std::int32_t Read() const;
    // Key := rotl32(Key XOR v, 3), then Stored := v XOR the new key.
    void Write(std::int32_t value);
};

static_assert(sizeof(MaskedCounter) == 8, "MaskedCounter is two 32-bit words");
static_assert(std::is_trivially_copyable<MaskedCounter>::value &&
                  std::is_standard_layout<MaskedCounter>::value,
              "MaskedCounter is stored byte for byte");

}  // namespace hs
