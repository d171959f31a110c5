/*
 * Turns a period and a moment into a half-open range of UTC seconds, by counting whole days since
 * 1970.
 */
#include "server/storage/board_period.h"

#include <limits>

namespace hs::server {

namespace {

constexpr std::int64_t kDay = 86400;

// Rounds down where `/` rounds toward zero, so that a time before 1970 falls in its own day: -1 /
// 86400 is 0, but this gives -1.
std::int64_t FloorDiv(std::int64_t a, std::int64_t b) {
    std::int64_t q = a / b;
    if ((a % b != 0) && ((a < 0) != (b < 0))) --q;
    return q;
}

}  // namespace

TimeRange PeriodRange(BoardPeriod period, std::int64_t nowUtc) {
    const std::int64_t day = FloorDiv(nowUtc, kDay);
    switch (period) {
    case BoardPeriod::Day: return {day * kDay, (day + 1) * kDay};
    case BoardPeriod::Week: {
        // 1970-01-01 was a Thursday: three days after a Monday.
        const std::int64_t sinceMonday = day + 3 - FloorDiv(day + 3, 7) * 7;
        const std::int64_t monday = day - sinceMonday;
        return {monday * kDay, (monday + 7) * kDay};
    }
    case BoardPeriod::All: break;
    }
    return {std::numeric_limits<std::int64_t>::min(), std::numeric_limits<std::int64_t>::max()};
}

}  // namespace hs::server
