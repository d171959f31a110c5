/*
 * Tests a score change against the largest size first, up or down alike, then against the ranges,
 * where lying within one is enough.
 */
#include "server/weighing/legal_change.h"

namespace hs::server {

bool LegalChange(std::int64_t change, const WeighingLimits& limits) {
    if (limits.maxScoreChange > 0 && (change > limits.maxScoreChange || -change > limits.maxScoreChange))
        return false;
    if (limits.scoreChanges.empty()) return true;
    for (const ChangeRange& range : limits.scoreChanges)
        if (change >= range.low && change <= range.high) return true;
    return false;
}

}  // namespace hs::server
