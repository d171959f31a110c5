// The fast checksum against its byte-serial definition, for every short
// length at every alignment and for a few large buffers.
#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "frame/checksum.h"

namespace hs {
namespace {

// The definition, one byte at a time: h := rotl(h, 5) XOR b, from 0.
std::uint32_t StepChecksum(std::uint32_t h, unsigned char b) {
    return ((h << 5) | (h >> 27)) ^ b;
}

std::uint32_t ByteSerialChecksum(const unsigned char* data, std::size_t length) {
    std::uint32_t h = 0;
    for (std::size_t i = 0; i < length; ++i) h = StepChecksum(h, data[i]);
    return h;
}

std::vector<unsigned char> RandomBytes(std::size_t size, std::uint32_t seed) {
    std::mt19937 gen(seed);
    std::vector<unsigned char> bytes(size);
    for (auto& b : bytes) b = static_cast<unsigned char>(gen());
    return bytes;
}

// Start of `buffer` moved up to the next multiple of 64 bytes, so that
// offsets 0 to 63 from it cover every alignment of the vector loads.
const unsigned char* AlignedTo64(const std::vector<unsigned char>& buffer) {
    const auto address = reinterpret_cast<std::uintptr_t>(buffer.data());
    return buffer.data() + ((64 - address % 64) % 64);
}

// ComputeChecksum runs the fastest fold the processor has; each of the
// others this processor can run is checked too, under its own name.
struct FoldCase {
    ChecksumFold fold;
    const char* name;
};
const FoldCase kFolds[] = {
    {ChecksumFold::Words, "Words"},
    {ChecksumFold::Sse2, "Sse2"},
    {ChecksumFold::Avx2, "Avx2"},
};

class ChecksumPropertyTest : public ::testing::TestWithParam<FoldCase> {
protected:
    void SetUp() override {
        if (!ChecksumFoldAvailable(GetParam().fold))
            GTEST_SKIP() << GetParam().name << " is not available on this processor";
    }
    std::uint32_t Checksum(const unsigned char* data, std::size_t length) const {
        return ComputeChecksumWith(GetParam().fold, data, static_cast<std::uint32_t>(length));
    }
};

INSTANTIATE_TEST_SUITE_P(Folds, ChecksumPropertyTest, ::testing::ValuesIn(kFolds),
                         [](const ::testing::TestParamInfo<FoldCase>& info) {
                             return std::string(info.param.name);
                         });

// Every length from 0 to 4096 at every alignment from 0 to 63. The bytes
// around each range are random too, so reading one byte too many or too few
// changes the result. The reference for all lengths at one alignment comes
// from a single byte-serial pass.
TEST_P(ChecksumPropertyTest, EqualsTheByteSerialFormForEveryShortLengthAndAlignment) {
    constexpr std::size_t kMaxLength = 4096;
    constexpr std::size_t kAlignments = 64;
    const auto buffer = RandomBytes(kMaxLength + 2 * kAlignments + 64, 20070301);
    const unsigned char* base = AlignedTo64(buffer);

    for (std::size_t alignment = 0; alignment < kAlignments; ++alignment) {
        const unsigned char* data = base + alignment;
        std::uint32_t reference = 0;  // the byte-serial checksum of data[0, length)
        for (std::size_t length = 0; length <= kMaxLength; ++length) {
            if (length > 0) reference = StepChecksum(reference, data[length - 1]);
            const std::uint32_t fast = Checksum(data, length);
            if (fast != reference) {
                ADD_FAILURE() << "length " << length << " at alignment " << alignment
                              << ": fast " << fast << ", byte-serial " << reference;
                return;  // one report is enough; the rest would repeat it
            }
        }
    }
}

// Large buffers of lengths that are not multiples of any vector width, at
// odd and even offsets, and one whose bytes are all 0xFF (every lane and bit
// set, so a lost or misplaced lane cannot cancel out).
TEST_P(ChecksumPropertyTest, EqualsTheByteSerialFormForLargeBuffers) {
    struct Case {
        std::size_t length;
        std::size_t offset;
        std::uint32_t seed;
    };
    const Case cases[] = {
        {(1u << 20) + 1, 0, 1},
        {(5u << 20) + 31, 17, 2},
        {(1u << 24) + 33, 63, 3},
        {(3u << 20) - 1, 32, 4},
    };
    for (const Case& c : cases) {
        const auto buffer = RandomBytes(c.length + c.offset, c.seed);
        const unsigned char* data = buffer.data() + c.offset;
        EXPECT_EQ(Checksum(data, c.length), ByteSerialChecksum(data, c.length))
            << "length " << c.length << " at offset " << c.offset;
    }

    const std::vector<unsigned char> ones((2u << 20) + 5, 0xFF);
    for (std::size_t offset : {0u, 1u, 5u}) {
        const std::size_t length = ones.size() - offset;
        EXPECT_EQ(Checksum(ones.data() + offset, length),
                  ByteSerialChecksum(ones.data() + offset, length))
            << "all 0xFF, length " << length;
    }
}

// The default entry point takes one of the folds above and agrees with the
// definition across the sizes where the vector loops change step.
TEST(ChecksumDefaultFoldTest, EqualsTheByteSerialForm) {
    const auto buffer = RandomBytes(70000, 7);
    for (std::size_t length : {0u, 1u, 31u, 32u, 63u, 64u, 127u, 128u, 129u, 255u, 256u, 257u,
                               4095u, 65536u, 69999u}) {
        for (std::size_t offset : {0u, 1u}) {
            EXPECT_EQ(ComputeChecksum(buffer.data() + offset, static_cast<std::uint32_t>(length)),
                      ByteSerialChecksum(buffer.data() + offset, length))
                << "length " << length << " at offset " << offset;
        }
    }
}

}  // namespace
}  // namespace hs
