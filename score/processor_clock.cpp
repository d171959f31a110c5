/*
 * Estimates the clock rate by dividing the cycles counted across a sleep by its nominal length in
 * microseconds.
 */
#include "score/processor_clock.h"

#include "platform/platform.h"

namespace hs {

namespace {

constexpr std::uint32_t kMeasureMs = 750;
constexpr std::uint64_t kCyclesPerMhz = std::uint64_t{kMeasureMs} * 1000u;  // 750 ms in µs

}  // namespace

std::uint32_t EstimateProcessorMhz() {
    std::uint64_t first = 0;
    if (!Sys().ReadCycleCounter(&first)) return 0;
    Sys().Sleep(kMeasureMs);
    std::uint64_t second = 0;
    if (!Sys().ReadCycleCounter(&second)) return 0;
    // A difference of 2,250,000,000 cycles gives 3000; the unsigned subtraction stays right across
    // one counter wrap.
    return static_cast<std::uint32_t>((second - first) / kCyclesPerMhz);
}

}  // namespace hs
