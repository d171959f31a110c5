#include <gtest/gtest.h>

#include "server/storage/board_period.h"

namespace hs::server {
namespace {

TEST(BoardPeriod, WeeksStartOnMondayAndDaysAtMidnightUtc) {
    struct Case {
        const char* what;
        BoardPeriod period;
        std::int64_t now, from, to;
    };
    const Case cases[] = {
        {"Wednesday noon, its week", BoardPeriod::Week, 1798632000, 1798416000, 1799020800},
        {"Monday 00:00 starts its own week", BoardPeriod::Week, 1798416000, 1798416000, 1799020800},
        {"Sunday 23:59:59 is the week before", BoardPeriod::Week, 1798415999, 1797811200, 1798416000},
        {"before 1970: Monday 1969-12-29", BoardPeriod::Week, -1, -259200, 345600},
        {"Wednesday noon, its day", BoardPeriod::Day, 1798632000, 1798588800, 1798675200},
        {"the last second of a day", BoardPeriod::Day, 1798675199, 1798588800, 1798675200},
        {"before 1970", BoardPeriod::Day, -1, -86400, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const TimeRange range = PeriodRange(c.period, c.now);
        EXPECT_EQ(range.from, c.from);
        EXPECT_EQ(range.to, c.to);
    }
    const TimeRange all = PeriodRange(BoardPeriod::All, 0);
    EXPECT_LT(all.from, -(std::int64_t{1} << 62));
    EXPECT_GT(all.to, std::int64_t{1} << 62);
}

}  // namespace
}  // namespace hs::server
