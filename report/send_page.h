// The placeholder table of the send page and its handlers.
#pragma once

#include <cstdint>

namespace hs {

struct PlaceholderRow;

constexpr std::uint32_t kSendPageRowCount = 15;

// The send table: the game-mode comment markers, the result rows (colour,
// section start and end, name, level, score), HTML_URL (the HScorePostUrl
// setting), DMARK, GPORTAL, GLBL_HOME_URL, GNAME, HTML_DATA (the upload
// packet of the page record) and APP_PATH.
const PlaceholderRow* SendPageTable();

}  // namespace hs
