#include "frame/checksum.h"

#include <cstring>

namespace hs {

namespace {

// The rotation repeats every 32 bytes; see ComputeChecksum.
constexpr std::uint32_t kLaneCount = 32;

std::uint32_t RotateLeft(std::uint32_t value, unsigned bits) {
    bits %= 32;
    return bits == 0 ? value : (value << bits) | (value >> (32 - bits));
}

}  // namespace

// Byte by byte the checksum is h := rotl(h, 5) ^ b. Unrolled, byte i of n ends
// up in the result rotated left by 5 * (n - 1 - i) bits, and the result is the
// XOR of all of them. The rotation depends only on (n - 1 - i) mod 32, so the
// data is first XOR-folded into 32 one-byte lanes counted from the end of the
// data (the last byte in the last lane), with wide XORs over whole 32-byte
// blocks; each lane is then rotated once.
std::uint32_t ComputeChecksum(const void* data, std::uint32_t length) {
    const auto* bytes = static_cast<const unsigned char*>(data);

    // The first length % 32 bytes fill the last lanes of a partial block.
    unsigned char lanes[kLaneCount] = {};
    const std::uint32_t head = length % kLaneCount;
    for (std::uint32_t i = 0; i < head; ++i) lanes[kLaneCount - head + i] ^= bytes[i];

    constexpr std::size_t kWords = kLaneCount / sizeof(std::uint64_t);
    std::uint64_t folded[kWords] = {};
    for (std::uint32_t offset = head; offset < length; offset += kLaneCount) {
        std::uint64_t block[kWords];
        std::memcpy(block, bytes + offset, kLaneCount);
        for (std::size_t w = 0; w < kWords; ++w) folded[w] ^= block[w];
    }
    unsigned char foldedBytes[kLaneCount];
    std::memcpy(foldedBytes, folded, kLaneCount);

    std::uint32_t h = 0;
    for (std::uint32_t lane = 0; lane < kLaneCount; ++lane)
        h ^= RotateLeft(lanes[lane] ^ foldedBytes[lane], 5 * (kLaneCount - 1 - lane));
    return h;
}

}  // namespace hs
