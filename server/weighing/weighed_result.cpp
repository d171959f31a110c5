/*
 * Turns a weighed report into a record for the store: WeighedResultOf copies the report field by
 * field, then adds the reasons and the verdict as mapped by StoredVerdictOf.
 */
#include "server/weighing/weighed_result.h"

namespace hs::server {

StoredVerdict StoredVerdictOf(Verdict::Kind kind) {
    switch (kind) {
        case Verdict::Flagged: return StoredVerdict::Flagged;
        case Verdict::Rejected: return StoredVerdict::Rejected;
        // Catches each kind not named above, so a new Verdict kind without its own case is stored
        // as accepted.
        default: return StoredVerdict::Accepted;
    }
}

WeighedResult WeighedResultOf(const reader::ReportedScore& score, const Verdict& verdict) {
    WeighedResult result;
    ResultFields& f = result.fields;
    f.name = score.name;
    f.points = score.points;
    // The report's level becomes the record's mode.
    f.mode = score.level;
    f.ptime = score.ptime;
    f.mknum = score.mknum;
    f.kknum = score.kknum;
    f.mlen = score.mlen;
    f.psp = score.psp;
    f.ran = score.ran;
    f.rin = score.rin;
    f.rdl = score.rdl;
    f.rex = score.rex;
    f.tstamp = score.tstamp;
    f.pstat = score.pstat;
    f.tstat = score.tstat;
    f.lstat = score.lstat;
    f.sstat = score.sstat;
    f.llstat = score.llstat;
    result.verdict = StoredVerdictOf(verdict.kind);
    result.reasons = verdict.reasons;
    return result;
}

}  // namespace hs::server
