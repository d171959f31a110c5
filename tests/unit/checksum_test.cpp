/*
 * Compares ComputeChecksum and ContinueChecksum with a byte-by-byte reference that rotates a
 * 32-bit value left by 5 and XORs in the next byte. Fixed examples pin the definition itself;
 * seeded random buffers and simple patterns then go through both the library and the reference at
 * many lengths and start offsets. The last test feeds the running value back in, piece by piece,
 * and expects the same result as for the whole buffer.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <vector>

#include "frame/checksum.h"

namespace hs {
namespace {

// The checksum exactly as defined, one byte at a time.
std::uint32_t ByteSerial(const unsigned char* data, std::size_t length) {
    std::uint32_t h = 0;
    // Each step turns all earlier bytes by 5 bits, so a byte with k bytes after it ends up rotated
    // by 5k mod 32. For "abc" the value runs 0x61, 0xC42, 0x18823.
    for (std::size_t i = 0; i < length; ++i) h = ((h << 5) | (h >> 27)) ^ data[i];
    return h;
}

std::vector<unsigned char> RandomBytes(std::size_t length, std::uint32_t seed) {
    // The seed fixes the whole sequence, so a length or offset that fails will fail again on the
    // next run.
    std::mt19937 random(seed);
    std::vector<unsigned char> bytes(length);
    for (unsigned char& b : bytes) b = static_cast<unsigned char>(random());
    return bytes;
}

TEST(ComputeChecksumTest, WorkedExamples) {
    EXPECT_EQ(ComputeChecksum("abc", 3), 0x00018823u);
    EXPECT_EQ(ComputeChecksum("abc", 3), 100387u);
    EXPECT_EQ(ComputeChecksum("a", 1), 0x00000061u);
    EXPECT_EQ(ComputeChecksum("ab", 2), 0x00000C42u);
    EXPECT_EQ(ComputeChecksum("abc", 0), 0u);
    // With length 0 no byte may be read, so a null pointer has to be accepted.
    EXPECT_EQ(ComputeChecksum(nullptr, 0), 0u);
}

TEST(ComputeChecksumTest, BytesAreTakenAsUnsigned) {
    const unsigned char high[] = {0xFF, 0x80};
    EXPECT_EQ(ComputeChecksum(high, 1), 0xFFu);
    // 0xFF << 5 is 0x1FE0, and XOR with 0x80 gives 0x1F60. A sign-extended byte would also disturb
    // the upper 24 bits.
    EXPECT_EQ(ComputeChecksum(high, 2), (0xFFu << 5) ^ 0x80u);
}

TEST(ComputeChecksumTest, MatchesTheByteSerialDefinitionForEveryShortLength) {
    // Room for every length at every start offset within a 32-byte block.
    const std::vector<unsigned char> bytes = RandomBytes(300 + 64, 1);
    // The furthest read ends at offset 33 + 300 = 333, inside the 364 bytes made above.
    for (std::size_t offset : {0, 1, 2, 3, 4, 5, 7, 8, 13, 16, 31, 32, 33}) {
        for (std::uint32_t length = 0; length <= 300; ++length) {
            const unsigned char* data = bytes.data() + offset;
            ASSERT_EQ(ComputeChecksum(data, length), ByteSerial(data, length))
                << "offset " << offset << ", length " << length;
        }
    }
}

TEST(ComputeChecksumTest, EveryBytePositionCounts) {
    // One set byte in zeros: each position, in lengths around the lane
    // count, lands at its own rotation.
    for (std::uint32_t length : {1u, 31u, 32u, 33u, 63u, 64u, 65u, 97u}) {
        // 5 and 32 share no factor, so 32 neighbouring positions get 32 different rotations and
        // the pattern then repeats. A byte mixed in at the wrong position within a block therefore
        // changes the result.
        for (std::uint32_t position = 0; position < length; ++position) {
            std::vector<unsigned char> bytes(length, 0);
            bytes[position] = 0xA5;
            ASSERT_EQ(ComputeChecksum(bytes.data(), length), ByteSerial(bytes.data(), length))
                << "length " << length << ", position " << position;
        }
    }
}

TEST(ComputeChecksumTest, MatchesTheByteSerialDefinitionForLargeBuffers) {
    for (std::size_t length : {std::size_t{1} << 16, (std::size_t{1} << 20) + 7,
                               std::size_t{5'000'011}, std::size_t{16'777'216 + 31}}) {
        // The 3 extra bytes let the run at offset 3 still cover the full length.
        const std::vector<unsigned char> bytes = RandomBytes(length + 3, static_cast<std::uint32_t>(length));
        for (std::size_t offset : {0, 3}) {
            const unsigned char* data = bytes.data() + offset;
            EXPECT_EQ(ComputeChecksum(data, static_cast<std::uint32_t>(length)), ByteSerial(data, length))
                << "length " << length << ", offset " << offset;
        }
    }
    const std::vector<unsigned char> ones(1'000'003, 0xFF);
    EXPECT_EQ(ComputeChecksum(ones.data(), static_cast<std::uint32_t>(ones.size())),
              ByteSerial(ones.data(), ones.size()));
}

// A checksum continued piece by piece equals that of the whole, wherever
// the pieces are cut (lengths around the lane count, and empty pieces).
TEST(ContinueChecksumTest, PiecesGiveTheChecksumOfTheWhole) {
    const std::vector<unsigned char> bytes = RandomBytes(100'003, 2);
    const std::uint32_t whole = ByteSerial(bytes.data(), bytes.size());
    for (std::size_t piece : {1, 5, 31, 32, 33, 64, 4'099, 65'536, 100'003}) {
        std::uint32_t h = ContinueChecksum(0, bytes.data(), 0);
        for (std::size_t at = 0; at < bytes.size(); at += piece) {
            // The last piece may be shorter: pieces of 65,536 leave 34,467 bytes for the second
            // call.
            const std::size_t n = std::min(piece, bytes.size() - at);
            h = ContinueChecksum(h, bytes.data() + at, static_cast<std::uint32_t>(n));
            // An empty piece must hand the running value back unchanged, even with a null pointer.
            h = ContinueChecksum(h, nullptr, 0);
        }
        EXPECT_EQ(h, whole) << "pieces of " << piece;
    }
    // The checksum of "ab", 0xC42, is all the state needed to go on with "c" and reach 0x18823.
    EXPECT_EQ(ContinueChecksum(ComputeChecksum("ab", 2), "c", 1), ComputeChecksum("abc", 3));
}

}  // namespace
}  // namespace hs
