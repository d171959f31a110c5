// The evidence of a held result as pictures, for a moderator's page: its
// score over time, its score changes against the game's legal ones, the
// time between its changes and its activity, each beside the same picture
// of the median shown result of its game's mode that no moderator had to
// accept (ScoreStore::MedianShownResult), on the same scales. A fragment of HTML (inline SVG,
// no script, no style sheet), after the pictures of the mode's board: the pairs side by side on a wide screen, one
// above the other on a phone. The pictures' ids are
// evidence-<result id>-held|median-score|changes|intervals|activity.
#pragma once

#include <optional>
#include <string>

#include "server/storage/records.h"
#include "server/weighing/game_rules.h"

namespace hs::server {

// `limits`: the game's rules of the held result's mode
// (GameRules::LimitsOf). Without a median, the pictures of the held result
// stand alone and say why. `board`: the mode's shown results
// (ScoreStore::BoardPlaysOf), drawn first as two clouds (board_cloud.h),
// evidence-<result id>-board-time|changes, with their figures.
std::string EvidenceSection(const ResultRecord& held, const std::optional<ResultRecord>& median,
                            const WeighingLimits& limits, const BoardPlays& board);

}  // namespace hs::server
