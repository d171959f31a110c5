#include "bench/xor_read.h"

#include <cstring>

namespace hs::bench {

namespace {
typedef long long Vec32 __attribute__((vector_size(32), may_alias, aligned(1)));
}

// Four independent 32-byte accumulators, built for AVX2 where the processor
// has it (else for the baseline), the tail byte by byte. No prefetching or
// other tricks: the plain way to read a buffer at full speed.
__attribute__((target_clones("avx2", "default")))
std::uint64_t XorRead(const unsigned char* data, std::size_t size) {
    Vec32 a0 = {}, a1 = {}, a2 = {}, a3 = {};
    std::size_t i = 0;
    for (; i + 128 <= size; i += 128) {
        const auto* v = reinterpret_cast<const Vec32*>(data + i);
        a0 ^= v[0];
        a1 ^= v[1];
        a2 ^= v[2];
        a3 ^= v[3];
    }
    const Vec32 sum = (a0 ^ a1) ^ (a2 ^ a3);
    std::uint64_t result = sum[0] ^ sum[1] ^ sum[2] ^ sum[3];
    for (; i < size; ++i) result ^= data[i];
    return result;
}

}  // namespace hs::bench
