/*
 * Reduces several results to the one set of scales that their pictures share. ScalesOf widens the
 * ranges result by result and gathers their histograms, then HistogramOf cuts the keys of all of
 * them into common bars. BarCounts fills those bars, here to find the highest one.
 */
#include "server/evidence/evidence_scales.h"

#include <algorithm>

namespace hs::server {

namespace {

HistogramScale HistogramOf(const std::vector<const std::vector<reader::HistogramPair>*>& histograms) {
    std::vector<std::int64_t> keys;
    for (const auto* pairs : histograms)
        for (const reader::HistogramPair& pair : *pairs) keys.push_back(pair.key);
    std::sort(keys.begin(), keys.end());
    keys.erase(std::unique(keys.begin(), keys.end()), keys.end());
    HistogramScale scale;
    const std::size_t bars = std::min(keys.size(), kMostBars);
    for (std::size_t bar = 0; bar < bars; ++bar) {
        // Whole-number division spreads the keys evenly: 130 keys in 60 bars put keys 0 and 1 in
        // the first bar and 10 to 12 in the sixth. Up to 60 keys get a bar each, and without keys
        // the loop never divides by zero.
        const std::size_t first = bar * keys.size() / bars, last = (bar + 1) * keys.size() / bars - 1;
        scale.bars.push_back({keys[first], keys[last]});
    }
    // Needs the finished bars, because keys that share a bar add up there.
    for (const auto* pairs : histograms)
        for (const std::int64_t count : BarCounts(*pairs, scale.bars)) scale.mostCount = std::max(scale.mostCount, count);
    return scale;
}

}  // namespace

std::vector<std::int64_t> BarCounts(const std::vector<reader::HistogramPair>& pairs,
                                    const std::vector<KeyRange>& bars) {
    std::vector<std::int64_t> counts(bars.size(), 0);
    for (const reader::HistogramPair& pair : pairs) {
        // Finds the first bar that ends at or after the key, which needs ascending bars. The check
        // of its low end then drops a key that falls in a gap between two bars.
        const auto bar = std::lower_bound(bars.begin(), bars.end(), std::int64_t{pair.key},
                                          [](const KeyRange& range, std::int64_t key) { return range.high < key; });
        if (bar != bars.end() && bar->low <= pair.key) counts[bar - bars.begin()] += pair.count;
    }
    return counts;
}

double RateOf(std::int64_t total, std::int64_t playTenths, double perTenths) {
    // 90 clicks in 900 tenths, per 600 tenths, are 60 a minute.
    return playTenths > 0 ? static_cast<double>(total) * perTenths / static_cast<double>(playTenths) : 0.0;
}

EvidenceScales ScalesOf(const std::vector<const PlayEvidence*>& results) {
    EvidenceScales s;
    std::vector<const std::vector<reader::HistogramPair>*> changes, intervals;
    for (const PlayEvidence* e : results) {
        const auto take = [&s](std::int64_t tenths, std::int64_t score) {
            s.startTenths = std::min(s.startTenths, tenths);
            s.endTenths = std::max(s.endTenths, tenths);
            s.lowScore = std::min(s.lowScore, score);
            s.highScore = std::max(s.highScore, score);
        };
        for (const ScorePoint& point : e->ScoreLine()) take(point.tenths, point.score);
        for (const reader::LivesLine& line : e->lives) take(line.time, line.score);
        // Only the address is kept, so the results must stay in place until HistogramOf has run.
        changes.push_back(&e->changes);
        intervals.push_back(&e->intervals);
        s.clicksPerMinute = std::max(s.clicksPerMinute, RateOf(e->clicks, e->playTenths, 600));
        s.keysPerMinute = std::max(s.keysPerMinute, RateOf(e->keys, e->playTenths, 600));
        s.travelPerSecond = std::max(s.travelPerSecond, RateOf(e->mouseTravel, e->playTenths, 10));
        s.gameTenths = std::max(s.gameTenths, e->EndTenths());
    }
    s.changes = HistogramOf(changes);
    s.intervals = HistogramOf(intervals);
    return s;
}

}  // namespace hs::server
