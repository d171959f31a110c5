// The receipt times that a board's period covers.
#pragma once

#include <cstdint>

#include "server/storage/records.h"

namespace hs::server {

struct TimeRange {
    std::int64_t from;  // inclusive
    std::int64_t to;    // exclusive
};

// All: every time. Week: the ISO week of `nowUtc`, from Monday 00:00 UTC for
// seven days. Day: the UTC day of `nowUtc`.
TimeRange PeriodRange(BoardPeriod period, std::int64_t nowUtc);

}  // namespace hs::server
