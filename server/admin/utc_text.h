// A time as the moderators read it, in the admin commands' output and the
// console's pages: "2027-01-03 07:12:45" (UTC).
#pragma once

#include <cstdint>
#include <string>

namespace hs::server {

// `seconds` since 1970-01-01 00:00 UTC.
std::string UtcText(std::int64_t seconds);

}  // namespace hs::server
