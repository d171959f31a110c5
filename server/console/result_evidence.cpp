#include "server/console/result_evidence.h"

#include "server/evidence/evidence_section.h"
#include "server/storage/score_store.h"

namespace hs::server {

// The most of a mode's results that the pictures of its board draw: enough
// for the cloud's shape, a page of about 100 KB at most.
constexpr std::int64_t kBoardDots = 1000;

std::string RenderResultEvidence(const ResultRecord& result, const GameConfig* game, ScoreStore& store) {
    // A game no longer configured has no rules to draw against.
    WeighingLimits limits;
    if (game) {
        limits = game->rules.LimitsOf(result.fields.mode);
    } else {
        limits.maxPointsPerSecond = 0;
    }
    return EvidenceSection(result, store.MedianShownResult(result.game, result.fields.mode), limits,
                           store.BoardPlaysOf(result.game, result.fields.mode, kBoardDots));
}

}  // namespace hs::server
