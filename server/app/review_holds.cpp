#include "server/app/review_holds.h"

#include <cstdio>

#include "server/storage/score_store.h"
#include "server/weighing/top_reason.h"

namespace hs::server {

namespace {

// How long the points per second of a mode's results serve before they are
// read again: they move slowly, and reading them sorts the mode's results.
constexpr std::int64_t kRateSeconds = 60;

std::string Decimal(double value) {
    char text[32];
    std::snprintf(text, sizeof text, "%.1f", value);
    return text;
}

}  // namespace

ReviewHolds::ReviewHolds(ScoreStore& store, std::function<std::int64_t()> clock)
    : store_(store), clock_(std::move(clock)) {}

PlayRate ReviewHolds::RateOf(const std::string& game, std::int32_t mode, double quantile, std::int64_t least) {
    const std::int64_t now = clock_();
    {
        std::lock_guard<std::mutex> lock(mutex_);
        Read& held = rates_[{game, mode}];
        const bool known = held.atUtc != 0 && held.quantile == quantile && held.rate.results >= least;
        // Too few results yet: read again each time (they are few to read).
        if (known && now >= held.atUtc && now - held.atUtc < kRateSeconds) return held.rate;
        // Being read again by another post: the one read before serves.
        if (known && held.reading) return held.rate;
        held.reading = true;
    }
    // Read without the lock: the posts of other modes and games go on.
    Read read;
    try {
        read.rate = store_.PointsPerSecond(game, mode, quantile);
    } catch (...) {
        std::lock_guard<std::mutex> lock(mutex_);
        rates_[{game, mode}].reading = false;
        throw;
    }
    read.quantile = quantile;
    read.atUtc = now;
    std::lock_guard<std::mutex> lock(mutex_);
    rates_[{game, mode}] = read;
    return read.rate;
}

void ReviewHolds::Weigh(const ReviewRules& rules, PacketRecord& packet) {
    packet.maxNamesPerMachine = rules.maxNamesPerMachine;
    for (WeighedResult& result : packet.results) {
        if (result.verdict == StoredVerdict::Rejected) continue;
        const ResultFields& f = result.fields;
        std::vector<std::string> holds;
        if (rules.top > 0) {
            BoardEntry candidate;
            candidate.uid = packet.uid;
            candidate.name = f.name;
            candidate.points = f.points;
            candidate.receivedUtc = packet.receivedUtc;
            // (Below its player's own best it would not enter the board.)
            const std::optional<std::int64_t> rank = store_.RankOfCandidate(candidate, packet.game, f.mode);
            if (rank && *rank <= rules.top)
                holds.push_back(TopReason(rules.top, *rank));
        }
        if (rules.outlierMinResults > 0 && f.ptime > 0 && f.points > 0) {
            const PlayRate rate = RateOf(packet.game, f.mode, rules.outlierQuantile, rules.outlierMinResults);
            const double perSecond = static_cast<double>(f.points) * 10.0 / static_cast<double>(f.ptime);
            if (rate.results >= rules.outlierMinResults && perSecond > rate.quantile)
                holds.push_back(std::string(kRuleOutlier) + ": " + Decimal(perSecond) +
                                " points per second, above the " + Decimal(rules.outlierQuantile * 100) +
                                " % quantile (" + Decimal(rate.quantile) + ") of the " +
                                std::to_string(rate.results) + " shown results of its mode");
        }
        if (holds.empty()) continue;
        result.verdict = StoredVerdict::Flagged;
        result.reasons.insert(result.reasons.end(), holds.begin(), holds.end());
    }
}

}  // namespace hs::server
