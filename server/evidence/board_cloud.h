// The picture of a mode's board beside a result: every shown result drawn
// (ScoreStore::BoardPlaysOf) as a dot of its points against its active play,
// or against the number of its score changes, with the result and the
// median marked. A careful forgery can copy a real play's times, activity,
// lives and levels and still must claim more points than the plays of the
// board reach with as much play: it stands above the cloud, where honest
// results of the top places lie at its upper edge.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "server/evidence/play_evidence.h"
#include "server/storage/records.h"
#include "server/weighing/game_rules.h"

namespace hs::server {

// One result as the cloud places it.
struct CloudPoint {
    ResultId id = 0;
    std::int64_t points = 0;
    std::int64_t playTenths = 0;
    std::int64_t changes = -1;  // the score changes PStat counts; -1 when it does not parse
    bool moderated = false;     // on the board by a moderator's decision
};

enum class CloudAxis { PlayTime, ScoreChanges };

struct BoardCloud {
    std::int64_t results = 0;       // shown in the mode in all
    std::vector<CloudPoint> plays;  // those drawn, the result itself left out
    bool heldAmong = false;         // the result was one of the board's plays
    CloudPoint held;                // the result the page is about
    std::optional<CloudPoint> median;
};

// `median`: ScoreStore::MedianShownResult's, when the mode has one.
BoardCloud BoardCloudOf(const BoardPlays& board, ResultId heldId, const PlayEvidence& held,
                        const std::optional<ResultRecord>& median);

// The scales of a cloud picture, shared by both (the points) and of each
// axis; the dots of class "board-play" (by the rules alone) and
// "board-moderated" carry data-id, the result is "board-this", the median
// "board-median".
struct CloudScales {
    double xHigh = 1;  // tenths of a second or changes
    double pointsLow = 0, pointsHigh = 1;
};
CloudScales CloudScalesOf(const BoardCloud& cloud, CloudAxis axis);

std::string BoardCloudSvg(const BoardCloud& cloud, CloudAxis axis, const WeighingLimits& limits,
                          const std::string& id);

// The figures a moderator reads beside the pictures: how many results the
// board shows and how many of them a moderator accepted; the result's
// points against the highest that the rules alone put on the board, and
// against the highest of those with about as many score changes (within a
// tenth); its points a second against theirs. Plain text, one sentence a
// line.
std::vector<std::string> BoardCloudFigures(const BoardCloud& cloud);

}  // namespace hs::server
