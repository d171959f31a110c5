// KRHScoreSend: builds the signed score report and shows the page whose form
// carries it to the score server, or the empty page when the table holds no
// score.
#pragma once

#include "report/upload_packet.h"

namespace hs {

// Resource names of the two pages of a send.
constexpr const char* kEmptyPageResource = "HScoreDllEmpty.html";
constexpr const char* kSendPageResource = "HScoreSend.htm";

// The whole send. Does nothing when SendDisable is set or SettingsOk is
// clear. A missing or damaged template shows the broken-resources box once
// and no page. A report that cannot be built, compressed or signed (memory
// exhausted, compression failed) abandons the send silently: no page, and
// every buffer of the call released. `compressor` is zlib's unless a test
// replaces it.
void SendScores(Compressor compressor = ZlibCompress);

}  // namespace hs
