// The reason of the "top" hold as a result keeps it: the rank it would have
// taken when it arrived. The console reads that rank back to set it beside
// the rank the result would take now (the board moves while it waits).
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace hs::server {

// "top: would enter the top 10 of its board (rank 3)".
std::string TopReason(std::int64_t top, std::int64_t rank);

// The rank of a reason that TopReason wrote; none for any other reason.
std::optional<std::int64_t> RankOfTopReason(const std::string& reason);

}  // namespace hs::server
