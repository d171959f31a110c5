// The scales that the pictures of results set side by side share, so that
// a result and the median one are drawn alike: a play of ten times the
// points or a tenth of the time looks it.
#pragma once

#include <cstdint>
#include <vector>

#include "report/reader/stat_lines.h"
#include "server/evidence/play_evidence.h"

namespace hs::server {

// One bar of a histogram picture: the keys from `low` to `high` (one key
// alone while the keys are few enough for a bar each).
struct KeyRange {
    std::int64_t low = 0;
    std::int64_t high = 0;
};

// The most bars of a histogram picture: more keys share bars, neighbours
// in order, as evenly as they go.
inline constexpr std::size_t kMostBars = 60;

struct HistogramScale {
    std::vector<KeyRange> bars;   // the keys of every result, ascending
    std::int64_t mostCount = 1;   // the highest bar of any of them
};

struct EvidenceScales {
    // The score pictures: time from 0 (or an earlier record's, of a log
    // made by hand) to the latest end, points from the lowest (0 at most)
    // to the highest score of any record.
    std::int64_t startTenths = 0;
    std::int64_t endTenths = 1;
    std::int64_t lowScore = 0;
    std::int64_t highScore = 1;
    HistogramScale changes;    // PStat
    HistogramScale intervals;  // TStat
    // The activity picture's bars: the highest of each.
    double clicksPerMinute = 0;
    double keysPerMinute = 0;
    double travelPerSecond = 0;
    std::int64_t gameTenths = 1;  // the longer of the active play and the logs
};

EvidenceScales ScalesOf(const std::vector<const PlayEvidence*>& results);

// The changes of `pairs` within each bar, in the order of the bars.
std::vector<std::int64_t> BarCounts(const std::vector<reader::HistogramPair>& pairs,
                                    const std::vector<KeyRange>& bars);

// A rate of a total over the active play, per `perTenths` tenths of a
// second (600: a minute); 0 without active play.
double RateOf(std::int64_t total, std::int64_t playTenths, double perTenths);

}  // namespace hs::server
