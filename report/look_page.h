// The placeholder table of the look page and the empty page.
#pragma once

#include <cstdint>

namespace hs {

struct PlaceholderRow;

constexpr std::uint32_t kLookPageRowCount = 6;

// The look table: HTML_URL (the HScoreUrl setting), APP_PATH, DMARK,
// GPORTAL, GLBL_HOME_URL and GNAME; no handler rows.
const PlaceholderRow* LookPageTable();

}  // namespace hs
