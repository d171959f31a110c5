// A reported score as the store keeps it: every field of the report's Score,
// with the verdict that weighing gave it.
#pragma once

#include "report/reader/score_report_reader.h"
#include "server/storage/records.h"
#include "server/weighing/verdict.h"

namespace hs::server {

StoredVerdict StoredVerdictOf(Verdict::Kind kind);

WeighedResult WeighedResultOf(const reader::ReportedScore& score, const Verdict& verdict);

}  // namespace hs::server
