// The verdict on one reported score and the rules that gave it.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace hs::server {

// The rules, by name. Each reason starts with its rule's name, a colon and
// a space ("build: unknown build (REx 12, RDl -3, RIn 7)").
inline constexpr std::string_view kRuleHistory = "history";
inline constexpr std::string_view kRuleBuild = "build";
inline constexpr std::string_view kRulePlay = "play";
inline constexpr std::string_view kRuleTime = "time";
inline constexpr std::string_view kRuleReplay = "replay";  // the same play kept for another player

struct Verdict {
    // Accepted: on the boards. Flagged: kept with its reasons, off the public
    // boards until a moderator unhides it. Rejected: not kept as a result.
    enum Kind { Accepted, Flagged, Rejected };
    Kind kind = Accepted;
    std::vector<std::string> reasons;  // empty when accepted
};

// The rule name a reason starts with ("build" of "build: unknown build ..."),
// for counting verdicts by reason.
std::string_view ReasonRule(std::string_view reason);

const char* VerdictKindName(Verdict::Kind kind);  // "accepted", "flagged", "rejected"

}  // namespace hs::server
