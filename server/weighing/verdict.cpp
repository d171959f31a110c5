/*
 * Cuts a reason at its first colon, or keeps it whole without one, and names verdict kinds; the
 * cut views the caller's text.
 */
#include "server/weighing/verdict.h"

namespace hs::server {

std::string_view ReasonRule(std::string_view reason) {
    return reason.substr(0, reason.find(':'));
}

const char* VerdictKindName(Verdict::Kind kind) {
    switch (kind) {
    case Verdict::Accepted: return "accepted";
    case Verdict::Flagged: return "flagged";
    case Verdict::Rejected: return "rejected";
    }
    return "unknown";
}

}  // namespace hs::server
