// What the pictures of a result draw, read from the report's fields as the
// store keeps them: the lives and level logs, the histograms of the score
// changes and of the time between them, and the totals of the activity.
//
// The report has no record of each score change with its time: it has the
// score at each level start (LLStat) and at each lives change (LStat), each
// log timed from its own first record (the game's start), the final points,
// and histograms without times. The score line joins what it has; what
// came between is not in the report. A game saved and loaded again goes on
// in each log as if no time had passed since that log's last record, so
// after a load the two logs leave out different stretches of the game: the
// line is drawn through one log, the other's records are marks at their own
// times.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "report/reader/stat_lines.h"
#include "server/storage/records.h"

namespace hs::server {

// A point of the score line: the score at a time, in tenths of a second
// since the log's first record, and what recorded it.
struct ScorePoint {
    enum class Source { Lives, Level, Final };
    std::int64_t tenths = 0;
    std::int64_t score = 0;
    Source source = Source::Final;
    std::int64_t lives = 0;   // after the record (Lives and Level)
    std::int64_t level = 0;   // the level started (Level)
};

struct PlayEvidence {
    std::string name;
    std::int64_t points = 0;
    std::int32_t mode = 0;
    std::int64_t playTenths = 0;   // PTime: active play
    std::int64_t clicks = 0;       // MKNum
    std::int64_t keys = 0;         // KKNum
    std::int64_t mouseTravel = 0;  // MLen
    std::vector<reader::LivesLine> lives;     // LStat
    std::vector<reader::LevelLine> levels;    // LLStat
    std::vector<reader::HistogramPair> changes;    // PStat: change -> count
    std::vector<reader::HistogramPair> intervals;  // TStat: tenths since the change before -> count
    // "LStat: line 2 ... is not ..." for each text that did not parse (it
    // is drawn as empty).
    std::vector<std::string> unreadable;

    // The time of the last record of either log (0 with none).
    std::int64_t LoggedTenths() const;
    // Where the final points are drawn: the later of the last record and the
    // active play (the report does not time the end of the game; it lasted
    // at least as long as either).
    std::int64_t EndTenths() const;
    // The records of the level log in its order (a log whose time goes back
    // shows it), or of the lives log when the game started no level, then
    // the final points at EndTenths.
    std::vector<ScorePoint> ScoreLine() const;
};

PlayEvidence ReadPlayEvidence(const ResultFields& fields);

}  // namespace hs::server
