/*
 * Reduces a kept result's hidden flag and review state to one shown state, then sets a score's
 * verdict, and for a refused one a further reason, to match.
 */
#include "server/storage/shown_state.h"

#include <string>

#include "server/weighing/review_rules.h"

namespace hs::server {

ShownState ShownStateOf(bool hidden, ReviewState review) {
    // The review is asked before the flag: a pending result that is hidden reads as awaiting
    // review, not as taken off. The flag decides only for None and Accepted.
    if (review == ReviewState::Pending) return ShownState::AwaitingReview;
    if (review == ReviewState::Rejected) return ShownState::NotAccepted;
    return hidden ? ShownState::NotShown : ShownState::Accepted;
}

void AnswerAsShown(ScoreOutcome& score, bool hidden, ReviewState review) {
    switch (ShownStateOf(hidden, review)) {
        case ShownState::Accepted: score.verdict = StoredVerdict::Accepted; break;
        case ShownState::AwaitingReview: score.verdict = StoredVerdict::Flagged; break;
        case ShownState::NotAccepted:
            score.verdict = StoredVerdict::Rejected;
            // Appended after the reasons already there, so calling this twice on one score would
            // repeat the line.
            score.reasons.push_back(std::string(kRuleReview) + ": rejected by a moderator");
            break;
        case ShownState::NotShown:
            score.verdict = StoredVerdict::Rejected;
            score.reasons.push_back(std::string(kRuleHidden) + ": taken off the boards by a moderator");
            break;
    }
}

}  // namespace hs::server
