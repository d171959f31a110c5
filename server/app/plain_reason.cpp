#include "server/app/plain_reason.h"

#include <algorithm>

#include "server/weighing/review_rules.h"
#include "server/weighing/verdict.h"

namespace hs::server {

namespace {

struct Wording {
    std::string_view rule;
    const char* flagged;   // awaiting review
    const char* rejected;  // not accepted
    const char* notAccepted = "It was not accepted: ";  // how a sentence of `rejected` starts
};

// In the order that the answer names them: the first rule of a result's
// reasons in this list speaks for it. A play sent again says so before
// the moderator's decision, in the answer to its own post and to that
// packet posted again alike.
constexpr Wording kWordings[] = {
    {kRuleHidden, "a moderator took it off the list", "a moderator took it off the list", "It is not shown: "},
    {kRuleAgain, "the same play was sent before and waits for a moderator",
     "a moderator did not accept the same play when it was sent before"},
    {kRuleReview, "a moderator looks at it", "a moderator did not accept it"},
    {kRuleHistory, "the game's record of how the score was made looks unusual",
     "the game's record of how the score was made is damaged or shows what the game cannot do"},
    {kRuleTime, "the time of the score looks unusual", "its date and time are not valid"},
    {kRulePlay, "the playing time or the speed of play is unusual", "its playing time is not possible"},
    {kRuleBuild, "it comes from a version of the game this server does not know yet", nullptr},
    {kRuleReplay, "the same play was sent before", nullptr},
    {kRuleNames, "many names were sent from the same computer", nullptr},
    {kRuleOutlier, "it is far beyond what other players reach", nullptr},
    {kRuleTop, "it would enter the top places", nullptr},
};

}  // namespace

std::string PlainReason(StoredVerdict verdict, const std::vector<std::string>& reasons) {
    if (verdict == StoredVerdict::Accepted) return {};
    for (const Wording& wording : kWordings) {
        const bool named = std::any_of(reasons.begin(), reasons.end(), [&](const std::string& reason) {
            return ReasonRule(reason) == wording.rule;
        });
        if (!named) continue;
        if (verdict == StoredVerdict::Rejected)
            return std::string(wording.notAccepted) + (wording.rejected ? wording.rejected : wording.flagged) + ".";
        return std::string("A moderator looks at it before it goes on the list: ") + wording.flagged + ".";
    }
    return verdict == StoredVerdict::Rejected ? "It does not agree with what the game records."
                                              : "A moderator looks at it before it goes on the list.";
}

}  // namespace hs::server
