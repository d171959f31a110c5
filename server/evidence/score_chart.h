// The picture of a result's score over time: the line through the score
// at each level start (or lives change, play_evidence.h) to the final
// points, lives changes as dots, level starts as dashed lines, and the
// game's most points a second of active play as a slope no play can stay
// above.
#pragma once

#include <string>

#include "server/evidence/chart_scale.h"
#include "server/evidence/evidence_scales.h"
#include "server/evidence/play_evidence.h"
#include "server/weighing/game_rules.h"

namespace hs::server {

struct ScoreChartScales {
    LinearScale time;    // tenths of a second -> x
    LinearScale points;  // points -> y
};

// The scales of every score picture drawn with `scales`.
ScoreChartScales ScoreChartScalesOf(const EvidenceScales& scales);

// The score line is the polyline of class "score-line", one point for each
// ScorePoint of e.ScoreLine() in its order.
std::string ScoreChartSvg(const PlayEvidence& e, const EvidenceScales& scales, const WeighingLimits& limits,
                          const std::string& id, const std::string& whose);

}  // namespace hs::server
