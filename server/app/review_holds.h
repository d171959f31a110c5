// The holds for review of a post's results before they are kept: a result
// that would enter the top places of its board, or whose points per second
// lie beyond a high quantile of the shown results of its mode, is flagged
// with its reason ("top: ...", "outlier: ..."), and so kept off the public
// boards until a moderator decides (review_rules.h). The limit of names per
// machine is the store's, counted in the post's transaction.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <utility>

#include "server/storage/records.h"
#include "server/weighing/review_rules.h"

namespace hs::server {

class ScoreStore;

class ReviewHolds {
public:
    // `clock`: seconds, for the age of the quantiles read (tests give theirs).
    ReviewHolds(ScoreStore& store, std::function<std::int64_t()> clock);

    // Holds the packet's results that the rules hold (the rejected ones
    // stay as they are) and gives the packet the names' limit. Throws
    // StoreError when the store does not answer.
    void Weigh(const ReviewRules& rules, PacketRecord& packet);

private:
    // The mode's points per second at the quantile, read at most once a
    // minute once the mode has `least` results (by one post at a time: the
    // others take the value read before meanwhile).
    PlayRate RateOf(const std::string& game, std::int32_t mode, double quantile, std::int64_t least);

    ScoreStore& store_;
    std::function<std::int64_t()> clock_;
    std::mutex mutex_;
    struct Read {
        PlayRate rate;
        double quantile = 0;
        std::int64_t atUtc = 0;
        bool reading = false;  // a post reads it again
    };
    std::map<std::pair<std::string, std::int32_t>, Read> rates_;
};

}  // namespace hs::server
