/*
 * Checks MaskedCounter's key change and masking against the same sums worked out in the test, over
 * ordinary and extreme values.
 */
#include <gtest/gtest.h>

#include <climits>
#include <cstdint>

#include "score/masked_counter.h"

namespace hs {
namespace {

// Bits pushed out at the top return at the bottom: 0x80000000 becomes 4.
std::uint32_t Rotl3(std::uint32_t w) { return (w << 3) | (w >> 29); }

TEST(MaskedCounterTest, WriteMovesTheKeyThenMasksTheValue) {
    struct Case {
        std::uint32_t key;
        std::int32_t value;
    };
    const Case cases[] = {
        {0u, 0}, {0u, 7}, {0x12345678u, 1000}, {0xE0000001u, -1}, {0xFFFFFFFFu, INT_MIN},
        {0x80000000u, INT_MAX},
    };
    for (const Case& c : cases) {
        MaskedCounter counter{0xDEADBEEFu, c.key};
        counter.Write(c.value);
        // With key 0 and value 7 the new key is 56 (0x38) and the stored word 7 ^ 0x38 = 0x3F;
        // reading gives 0x3F ^ 0x38 = 7.
        const std::uint32_t expectedKey = Rotl3(c.key ^ static_cast<std::uint32_t>(c.value));
        EXPECT_EQ(counter.Key, expectedKey) << c.key << " " << c.value;
        EXPECT_EQ(counter.Stored, static_cast<std::uint32_t>(c.value) ^ expectedKey);
        EXPECT_EQ(counter.Read(), c.value);
    }
}

TEST(MaskedCounterTest, RewritingTheSameValueGivesANewKey) {
    MaskedCounter counter{0, 0x0BADF00Du};
    counter.Write(42);
    const MaskedCounter first = counter;
    counter.Write(42);
    EXPECT_NE(counter.Key, first.Key);
    EXPECT_NE(counter.Stored, first.Stored);
    EXPECT_EQ(counter.Read(), 42);
}

TEST(MaskedCounterTest, AllZeroReadsZero) {
    MaskedCounter counter{0, 0};
    EXPECT_EQ(counter.Read(), 0);
}

}  // namespace
}  // namespace hs
