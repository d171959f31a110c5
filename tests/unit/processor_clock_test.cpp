#include <gtest/gtest.h>

#include <vector>

#include "score/processor_clock.h"
#include "tests/support/memory_platform.h"

namespace hs {
namespace {

TEST(ProcessorClockTest, CountsCyclesPerMicrosecondOverA750MsSleep) {
    struct Case {
        std::uint64_t cyclesPerMs;
        std::uint32_t mhz;
    };
    const Case cases[] = {
        {3000000, 3000},
        {1999999, 1999},  // truncated
        {999, 0},         // below one cycle per microsecond
        // A quotient beyond 32 bits keeps its low 32 bits.
        {(std::uint64_t{1} << 32) * 1000 + 5000, 5},
    };
    for (const Case& c : cases) {
        test::ScopedMemoryPlatform platform;
        platform.fake.cycles = 123456789;
        platform.fake.cyclesPerMs = c.cyclesPerMs;
        EXPECT_EQ(EstimateProcessorMhz(), c.mhz) << c.cyclesPerMs;
        EXPECT_EQ(platform.fake.sleeps, (std::vector<std::uint32_t>{750}));
    }
}

TEST(ProcessorClockTest, AnUnreadableCounterGivesZero) {
    test::ScopedMemoryPlatform platform;
    platform.fake.cycleCounterWorks = false;
    EXPECT_EQ(EstimateProcessorMhz(), 0u);

    // The counter fails on its second reading.
    struct FailsLater : test::MemoryPlatform {
        int reads = 0;
        bool ReadCycleCounter(std::uint64_t* value) override {
            return ++reads == 1 && MemoryPlatform::ReadCycleCounter(value);
        }
    } failsLater;
    Platform* previous = SetPlatform(&failsLater);
    EXPECT_EQ(EstimateProcessorMhz(), 0u);
    SetPlatform(previous);
}

TEST(ProcessorClockTest, TheRealCounterGivesAPlausibleFigure) {
    const std::uint32_t mhz = EstimateProcessorMhz();
#if defined(__i386__) || defined(__x86_64__)
    EXPECT_GT(mhz, 0u);
    EXPECT_LT(mhz, 100000u);
#else
    (void)mhz;
#endif
}

}  // namespace
}  // namespace hs
