/*
 * Turns verdicts and review states into fixed texts and back, the way back comparing with the
 * forward functions so that each spelling stands in one place.
 */
#include "server/storage/records.h"

namespace hs::server {

const char* VerdictName(StoredVerdict verdict) {
    switch (verdict) {
    case StoredVerdict::Accepted: return "accepted";
    case StoredVerdict::Flagged: return "flagged";
    case StoredVerdict::Rejected: return "rejected";
    }
    return "accepted";
}

std::optional<StoredVerdict> VerdictFromName(const std::string& name) {
    // A new verdict must join this list as well as the switch above, or its name reads back as
    // none.
    for (StoredVerdict v : {StoredVerdict::Accepted, StoredVerdict::Flagged, StoredVerdict::Rejected}) {
        if (name == VerdictName(v)) return v;
    }
    return std::nullopt;
}

const char* ReviewName(ReviewState review) {
    switch (review) {
    case ReviewState::None: return "";
    case ReviewState::Pending: return "pending";
    case ReviewState::Accepted: return "accepted";
    case ReviewState::Rejected: return "rejected";
    }
    return "";
}

ReviewState ReviewFromName(const std::string& name) {
    // None is not in the list: it answers whatever matches no other name, so a misspelled state
    // gives None without an error.
    for (ReviewState r : {ReviewState::Pending, ReviewState::Accepted, ReviewState::Rejected}) {
        if (name == ReviewName(r)) return r;
    }
    return ReviewState::None;
}

}  // namespace hs::server
