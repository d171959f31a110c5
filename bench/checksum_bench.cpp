// ComputeChecksum against its byte-serial definition, the plain XOR read of
// the same buffer, and three well-known checksums and hashes, in cache
// (64 KiB) and from memory (256 MiB).
#include <benchmark/benchmark.h>
#include <xxhash.h>
#include <zlib.h>

#include <cstdint>

#include "bench/ratio_table.h"
#include "bench/test_data.h"
#include "bench/xor_read.h"
#include "frame/checksum.h"

namespace hs::bench {
namespace {

// Signed 64-bit, the type that Arg and state.range use. The values, 65536 and 268435456, also
// appear as text in the ratio names below.
constexpr std::int64_t kInCache = 64 * kKiB;
constexpr std::int64_t kFromMemory = 256 * kMiB;

// The definition, one byte at a time: one long chain of dependent steps.
std::uint32_t ByteSerialChecksum(const unsigned char* data, std::size_t size) {
    std::uint32_t h = 0;
    // Rotates left by 5 bits, then XORs the byte in: the bytes 1, 2 give 1, then 32 ^ 2 = 34. An
    // empty buffer gives 0.
    for (std::size_t i = 0; i < size; ++i) h = ((h << 5) | (h >> 27)) ^ data[i];
    return h;
}

// The common body of all the benchmarks here, so that they differ only in `fn`. The buffer is
// fetched before the loop and its making is not timed.
template <typename Fn>
void RunOnBuffer(benchmark::State& state, Fn fn) {
    const auto size = static_cast<std::size_t>(state.range(0));
    const unsigned char* data = RandomBytes(size);
    for (auto _ : state) {
        auto result = fn(data, size);
        // Without this the compiler could drop a call whose result nobody reads.
        benchmark::DoNotOptimize(result);
    }
    // Total bytes over all iterations, from which the library reports a throughput that can be
    // compared across both sizes.
    state.SetBytesProcessed(state.iterations() * state.range(0));
}

void ComputeChecksumBench(benchmark::State& state) {
    RunOnBuffer(state, [](const unsigned char* d, std::size_t n) {
        // The cast loses nothing: the larger size, 268,435,456, fits in 32 bits.
        return ComputeChecksum(d, static_cast<std::uint32_t>(n));
    });
}
void ByteSerialBench(benchmark::State& state) { RunOnBuffer(state, ByteSerialChecksum); }
void XorReadBench(benchmark::State& state) { RunOnBuffer(state, XorRead); }
void Adler32Bench(benchmark::State& state) {
    RunOnBuffer(state, [](const unsigned char* d, std::size_t n) {
        // Called with a null buffer, zlib's functions return their starting value, 1 for adler32
        // and 0 for crc32.
        return adler32(adler32(0, nullptr, 0), d, static_cast<uInt>(n));
    });
}
void Crc32Bench(benchmark::State& state) {
    RunOnBuffer(state, [](const unsigned char* d, std::size_t n) {
        return crc32(crc32(0, nullptr, 0), d, static_cast<uInt>(n));
    });
}
void Xxh3Bench(benchmark::State& state) { RunOnBuffer(state, XXH3_64bits); }

// Registers one function at both sizes. Arg appends its value to the name, as in
// "Checksum/XorRead/65536". Wall-clock time is what gets measured, and the semicolon comes from
// the place of use.
#define HS_CHECKSUM_BENCH(fn, name)                                         \
    BENCHMARK(fn)->Name(name)->Arg(kInCache)->Arg(kFromMemory)->UseRealTime() \
        ->Unit(benchmark::kMicrosecond)

HS_CHECKSUM_BENCH(ComputeChecksumBench, "Checksum/ComputeChecksum");
HS_CHECKSUM_BENCH(ByteSerialBench, "Checksum/ByteSerial");
HS_CHECKSUM_BENCH(XorReadBench, "Checksum/XorRead");
HS_CHECKSUM_BENCH(Adler32Bench, "Checksum/zlib_adler32");
HS_CHECKSUM_BENCH(Crc32Bench, "Checksum/zlib_crc32");
HS_CHECKSUM_BENCH(Xxh3Bench, "Checksum/XXH3_64bits");

// These strings must stay above kRatios: within one source file such objects are initialised in
// order of definition, and the ratios' names are joined from them before main. A changed buffer
// size needs its suffix changed too.
const std::string kMem = "/268435456";
const std::string kCache = "/65536";
const std::string kFast = "Checksum/ComputeChecksum";

// The byte-serial goal depends on the size: 8 times the speed from memory, 20 times in cache. The
// Info rows carry 0 because they set no goal.
const bool kRatios[] = {
    AddRatio({"Checksum 256 MiB: speed vs byte-serial loop", kFast + kMem,
              "Checksum/ByteSerial" + kMem, Goal::SpeedAtLeast, 8}),
    AddRatio({"Checksum 256 MiB: speed vs plain XOR read", kFast + kMem,
              "Checksum/XorRead" + kMem, Goal::SpeedPercentAtLeast, 85}),
    AddRatio({"Checksum 256 MiB: speed vs zlib adler32", kFast + kMem,
              "Checksum/zlib_adler32" + kMem, Goal::SpeedAbove, 1}),
    AddRatio({"Checksum 256 MiB: speed vs zlib crc32", kFast + kMem,
              "Checksum/zlib_crc32" + kMem, Goal::SpeedAbove, 1}),
    AddRatio({"Checksum 256 MiB: speed vs XXH3_64bits", kFast + kMem,
              "Checksum/XXH3_64bits" + kMem, Goal::SpeedAbove, 1}),
    AddRatio({"Checksum 64 KiB: speed vs byte-serial loop", kFast + kCache,
              "Checksum/ByteSerial" + kCache, Goal::SpeedAtLeast, 20}),
    AddRatio({"Checksum 64 KiB: speed vs XXH3_64bits", kFast + kCache,
              "Checksum/XXH3_64bits" + kCache, Goal::SpeedAbove, 1}),
    AddRatio({"Checksum 64 KiB: time vs plain XOR read (info)", kFast + kCache,
              "Checksum/XorRead" + kCache, Goal::Info, 0}),
    AddRatio({"Checksum 64 KiB: time vs zlib adler32 (info)", kFast + kCache,
              "Checksum/zlib_adler32" + kCache, Goal::Info, 0}),
    AddRatio({"Checksum 64 KiB: time vs zlib crc32 (info)", kFast + kCache,
              "Checksum/zlib_crc32" + kCache, Goal::Info, 0}),
};

}  // namespace
}  // namespace hs::bench
