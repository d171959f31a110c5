// The TStamp of a reported score: "yy:mm:dd:hh:mm:ss" in UTC, the year
// given modulo 100.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace hs::server {

// Seconds since 1970-01-01 UTC of the time stamp, or nothing when it is not
// six two-digit fields of a real date and time. The century is the one that
// puts the year closest before, or at most one year after, the year of
// `receivedUtc`.
std::optional<std::int64_t> StampToUtc(std::string_view stamp, std::int64_t receivedUtc);

}  // namespace hs::server
