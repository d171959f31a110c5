/*
 * Writes a rank into a fixed sentence and parses it back; the wording around the numbers must stay
 * the same in both functions, or kept reasons lose their rank.
 */
#include "server/weighing/top_reason.h"

#include "server/weighing/review_rules.h"

namespace hs::server {

namespace {

constexpr std::string_view kRank = " of its board (rank ";

}  // namespace

std::string TopReason(std::int64_t top, std::int64_t rank) {
    return std::string(kRuleTop) + ": would enter the top " + std::to_string(top) + std::string(kRank) +
           std::to_string(rank) + ")";
}

std::optional<std::int64_t> RankOfTopReason(const std::string& reason) {
    const std::string head = std::string(kRuleTop) + ": would enter the top ";
    if (reason.rfind(head, 0) != 0 || reason.size() < 2 || reason.back() != ')') return std::nullopt;
    const std::size_t at = reason.find(kRank, head.size());
    if (at == std::string::npos) return std::nullopt;
    const std::string digits = reason.substr(at + kRank.size(), reason.size() - 1 - at - kRank.size());
    // At most 18 digits keep std::stoll within 64 bits, so it cannot throw; a sign or an empty
    // text gives no rank.
    if (digits.empty() || digits.size() > 18 || digits.find_first_not_of("0123456789") != std::string::npos)
        return std::nullopt;
    return std::stoll(digits);
}

}  // namespace hs::server
