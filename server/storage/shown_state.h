// What the player of a kept result sees of it now, by its state: the one
// answer of the player API, of a post and of that packet posted again, and
// of a copy of the play that its machine sends later.
#pragma once

#include "server/storage/records.h"

namespace hs::server {

enum class ShownState {
    Accepted,        // on the boards
    AwaitingReview,  // held for a moderator
    NotAccepted,     // a moderator rejected it
    NotShown,        // a moderator took it off the boards
};

ShownState ShownStateOf(bool hidden, ReviewState review);

// The answer of a kept result in its state: accepted, or awaiting review,
// or not accepted with the moderator's doing at the end of its reasons
// (kRuleReview: rejected; kRuleHidden: taken off the boards), which the
// player's plain reason names. The boards take only what is accepted.
void AnswerAsShown(ScoreOutcome& score, bool hidden, ReviewState review);

}  // namespace hs::server
