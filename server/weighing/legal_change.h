// Whether a score change is one that a game's play can make, by its rules
// (score_changes, max_score_change).
#pragma once

#include <cstdint>

#include "server/weighing/game_rules.h"

namespace hs::server {

// Within one of the legal ranges (when they are given) and no larger than
// the largest change, up or down (when it is).
bool LegalChange(std::int64_t change, const WeighingLimits& limits);

}  // namespace hs::server
