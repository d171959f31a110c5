// What the answer to a post tells the player of a result that was not
// accepted or waits for a moderator: plain words, never the rule's name,
// the checksums or the limits, which go to the log, the metrics and the
// moderators only.
#pragma once

#include <string>
#include <vector>

#include "server/storage/records.h"

namespace hs::server {

// One sentence of the reasons (kept as "rule: detail"), e.g. "It would
// enter the top 10, which a moderator looks at first."; empty for an
// accepted result.
std::string PlainReason(StoredVerdict verdict, const std::vector<std::string>& reasons);

}  // namespace hs::server
