// When a kept result waits for a moderator before it goes on the public
// boards, per game (the keys of its [[games]] table). A result held is
// flagged with the rule's reason: kept, off the boards, answered "received,
// awaiting review", until a moderator accepts or rejects it.
#pragma once

#include <cstdint>
#include <string_view>

namespace hs::server {

// The rules of the holds, as the reasons name them.
inline constexpr std::string_view kRuleTop = "top";          // would enter the top places
inline constexpr std::string_view kRuleOutlier = "outlier";  // far beyond its mode's results
inline constexpr std::string_view kRuleNames = "names";      // a machine of too many names
inline constexpr std::string_view kRuleAgain = "again";      // a play of its machine and name sent again
inline constexpr std::string_view kRuleReview = "review";    // a moderator's decision since (a repost's answer)
inline constexpr std::string_view kRuleHidden = "hidden";    // taken off the boards by a moderator (an answer's)

struct ReviewRules {
    // review_top: a result that would rank within the top `top` places of
    // its mode's all-time board (among the other players' shown results)
    // is held, unless its player's own shown best there is ahead of it (it
    // would not enter the board); 0: none is.
    std::int64_t top = 10;
    // max_names_per_machine: the most names of one machine on a board (a
    // game's mode); its results under further names are held, unless a
    // moderator accepted a result of that name there. 0: no limit.
    std::int64_t maxNamesPerMachine = 8;
    // outlier_quantile, outlier_min_results: a result of more points per
    // second of active play than this quantile of the shown results of its
    // mode is held, once the mode has at least that many shown results
    // with active play (fewer tell too little of what play reaches).
    double outlierQuantile = 0.999;
    std::int64_t outlierMinResults = 200;
};

}  // namespace hs::server
