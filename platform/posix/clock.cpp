// Clocks: the millisecond tick, sleeping, the calendar time in UTC and the
// processor's cycle counter.
#include <time.h>

#include <cerrno>

#if defined(__i386__) || defined(__x86_64__)
#include <x86intrin.h>
#endif

#include "platform/posix/posix_platform.h"

namespace hs {

std::uint32_t SystemServices::TickCount() {
    timespec now {};
    clock_gettime(CLOCK_MONOTONIC, &now);
    // The sum is built in 64 bits so that the seconds times 1000 cannot overflow: 5 s and
    // 250000000 ns give 5250.
    const auto milliseconds = static_cast<std::uint64_t>(now.tv_sec) * 1000u +
                              static_cast<std::uint64_t>(now.tv_nsec) / 1000000u;
    // Only the low 32 bits are kept, so the tick returns to 0 after 4294967296 ms, about 49.7
    // days.
    return static_cast<std::uint32_t>(milliseconds);  // wraps like the Windows tick
}

void SystemServices::Sleep(std::uint32_t milliseconds) {
    // The nanoseconds must stay below one second, hence the split: 1500 ms becomes 1 s and
    // 500000000 ns.
    timespec left{static_cast<time_t>(milliseconds / 1000),
                  static_cast<long>(milliseconds % 1000) * 1000000L};
    // A signal ends nanosleep early with the unslept rest stored in `left`, so each repeat sleeps
    // only what remains.
    while (nanosleep(&left, &left) != 0 && errno == EINTR) {
    }
}

SystemTimeUtc SystemServices::CurrentTimeUtc() {
    timespec now {};
    clock_gettime(CLOCK_REALTIME, &now);
    tm parts {};
    gmtime_r(&now.tv_sec, &parts);
    SystemTimeUtc utc{};
    // tm counts years from 1900 and months from 0: 124 and 0 become 2024 and 1.
    utc.year = static_cast<std::uint16_t>(parts.tm_year + 1900);
    utc.month = static_cast<std::uint16_t>(parts.tm_mon + 1);
    utc.dayOfWeek = static_cast<std::uint16_t>(parts.tm_wday);
    utc.day = static_cast<std::uint16_t>(parts.tm_mday);
    utc.hour = static_cast<std::uint16_t>(parts.tm_hour);
    utc.minute = static_cast<std::uint16_t>(parts.tm_min);
    utc.second = static_cast<std::uint16_t>(parts.tm_sec);
    utc.milliseconds = static_cast<std::uint16_t>(now.tv_nsec / 1000000);
    return utc;
}

bool SystemServices::ReadCycleCounter(std::uint64_t* value) {
#if defined(__i386__) || defined(__x86_64__)
    *value = __rdtsc();
    return true;
#else
    (void)value;
    return false;
#endif
}

}  // namespace hs
