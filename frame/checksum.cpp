#include "frame/checksum.h"

#include <cstddef>
#include <cstring>

// Byte by byte the checksum is h := rotl(h, 5) ^ b, a chain of dependent
// steps that runs at about one byte per two cycles. Unrolled, byte i of n
// ends up in the result rotated left by 5 * (n - 1 - i) bits, and the result
// is the XOR of all of them. The rotation depends only on (n - 1 - i) mod 32,
// so the data is XOR-folded into 32 one-byte lanes with wide XORs over whole
// 32-byte blocks, and each lane is rotated once at the end.
//
// The lanes are counted by address (lane k holds the bytes whose address is
// k mod 32), so that the wide loads are aligned; which rotation a lane gets
// then follows from the data's start address and length. The bytes before
// the first and after the last aligned block go to their lanes one by one.
//
// The fold of the aligned blocks runs with 32-byte vectors where the
// processor has AVX2, else with 16-byte vectors where it has SSE2 (always on
// 64-bit x86; the 32-bit Windows build asks the processor), else with
// 64-bit words. Software prefetching was tried and made the fold from memory
// slower: the hardware prefetcher keeps up with these sequential loads.

namespace hs {

namespace {

constexpr std::size_t kLaneCount = 32;
using Lanes = unsigned char[kLaneCount];

std::uint32_t RotateLeft(std::uint32_t value, unsigned bits) {
    bits %= 32;
    return bits == 0 ? value : (value << bits) | (value >> (32 - bits));
}

// XORs `blocks` 32-byte blocks starting at the 32-byte aligned `data` into
// `lanes`. Every variant gives the same lanes.
void FoldWords(const unsigned char* data, std::size_t blocks, Lanes lanes) {
    std::uint64_t acc[4] = {};
    for (std::size_t b = 0; b < blocks; ++b, data += kLaneCount) {
        std::uint64_t block[4];
        std::memcpy(block, data, kLaneCount);
        for (int w = 0; w < 4; ++w) acc[w] ^= block[w];
    }
    unsigned char bytes[kLaneCount];
    std::memcpy(bytes, acc, kLaneCount);
    for (std::size_t k = 0; k < kLaneCount; ++k) lanes[k] ^= bytes[k];
}

#if defined(__GNUC__) && (defined(__x86_64__) || defined(__i386__))
#define HS_CHECKSUM_X86 1

// Loads through these types are aligned and may alias any data.
typedef long long Vec16 __attribute__((vector_size(16), may_alias));
typedef long long Vec32 __attribute__((vector_size(32), may_alias));

__attribute__((target("avx2"))) void FoldAvx2(const unsigned char* data, std::size_t blocks,
                                              Lanes lanes) {
    const auto* v = reinterpret_cast<const Vec32*>(data);
    Vec32 a0 = {}, a1 = {}, a2 = {}, a3 = {};
    std::size_t b = 0;
    for (; b + 4 <= blocks; b += 4, v += 4) {
        a0 ^= v[0];
        a1 ^= v[1];
        a2 ^= v[2];
        a3 ^= v[3];
    }
    for (; b < blocks; ++b, ++v) a0 ^= v[0];
    const Vec32 sum = (a0 ^ a1) ^ (a2 ^ a3);
    unsigned char bytes[kLaneCount];
    std::memcpy(bytes, &sum, kLaneCount);
    for (std::size_t k = 0; k < kLaneCount; ++k) lanes[k] ^= bytes[k];
}

__attribute__((target("sse2"))) void FoldSse2(const unsigned char* data, std::size_t blocks,
                                              Lanes lanes) {
    // Even vectors hold lanes 0 to 15, odd ones lanes 16 to 31.
    const auto* v = reinterpret_cast<const Vec16*>(data);
    Vec16 lo0 = {}, hi0 = {}, lo1 = {}, hi1 = {};
    std::size_t b = 0;
    for (; b + 2 <= blocks; b += 2, v += 4) {
        lo0 ^= v[0];
        hi0 ^= v[1];
        lo1 ^= v[2];
        hi1 ^= v[3];
    }
    if (b < blocks) {
        lo0 ^= v[0];
        hi0 ^= v[1];
    }
    const Vec16 lo = lo0 ^ lo1;
    const Vec16 hi = hi0 ^ hi1;
    unsigned char bytes[kLaneCount];
    std::memcpy(bytes, &lo, 16);
    std::memcpy(bytes + 16, &hi, 16);
    for (std::size_t k = 0; k < kLaneCount; ++k) lanes[k] ^= bytes[k];
}

#endif

void FoldBlocks(ChecksumFold fold, const unsigned char* data, std::size_t blocks,
                Lanes lanes) {
    if (blocks == 0) return;
    switch (fold) {
#ifdef HS_CHECKSUM_X86
    case ChecksumFold::Avx2:
        return FoldAvx2(data, blocks, lanes);
    case ChecksumFold::Sse2:
        return FoldSse2(data, blocks, lanes);
#endif
    default:
        return FoldWords(data, blocks, lanes);
    }
}

ChecksumFold FastestFold() {
    if (ChecksumFoldAvailable(ChecksumFold::Avx2)) return ChecksumFold::Avx2;
    if (ChecksumFoldAvailable(ChecksumFold::Sse2)) return ChecksumFold::Sse2;
    return ChecksumFold::Words;
}

}  // namespace

bool ChecksumFoldAvailable(ChecksumFold fold) {
    switch (fold) {
    case ChecksumFold::Words:
        return true;
#ifdef HS_CHECKSUM_X86
    // The compiler's runtime reads the processor's features once, when the
    // library loads (the call below returns at once after that); each
    // question is then a load and a test.
    case ChecksumFold::Sse2:
        __builtin_cpu_init();
        return __builtin_cpu_supports("sse2");
    case ChecksumFold::Avx2:
        __builtin_cpu_init();
        return __builtin_cpu_supports("avx2");
#endif
    default:
        return false;
    }
}

std::uint32_t ComputeChecksum(const void* data, std::uint32_t length) {
    return ComputeChecksumWith(FastestFold(), data, length);
}

// Each byte that follows turns what came before left by 5 bits once more.
std::uint32_t ContinueChecksum(std::uint32_t before, const void* data, std::uint32_t length) {
    return RotateLeft(before, static_cast<unsigned>(5 * (length % kLaneCount))) ^
           ComputeChecksum(data, length);
}

std::uint32_t ComputeChecksumWith(ChecksumFold fold, const void* data, std::uint32_t length) {
    if (length == 0) return 0;
    const auto* bytes = static_cast<const unsigned char*>(data);
    const auto start = reinterpret_cast<std::uintptr_t>(bytes);
    const std::size_t n = length;

    Lanes lanes = {};
    std::size_t head = (kLaneCount - start % kLaneCount) % kLaneCount;
    if (head > n) head = n;
    const std::size_t blocks = (n - head) / kLaneCount;
    const std::size_t tail = head + blocks * kLaneCount;

    for (std::size_t i = 0; i < head; ++i) lanes[(start + i) % kLaneCount] ^= bytes[i];
    FoldBlocks(fold, bytes + head, blocks, lanes);
    for (std::size_t i = tail; i < n; ++i) lanes[(start + i) % kLaneCount] ^= bytes[i];

    // Lane k holds the bytes at offsets i = k - start (mod 32); each of
    // them is rotated by 5 * (n - 1 - i) mod 32.
    std::uint32_t h = 0;
    for (std::size_t k = 0; k < kLaneCount; ++k) {
        const std::size_t offset = (k - start) % kLaneCount;
        const auto turns = static_cast<unsigned>((n - 1 - offset) % kLaneCount);
        h ^= RotateLeft(lanes[k], 5 * turns);
    }
    return h;
}

}  // namespace hs
