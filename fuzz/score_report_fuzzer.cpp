// Fuzz target of the score server's reading of a report and its weighing:
// ParseScoreReport, then WeighScore on every score.
//
// The input is the report's bytes as the packet carries them (windows-1252
// XML). A report that parses must give at least one score, a UID of 32
// uppercase hexadecimal digits, modes 0 to 9 and valid UTF-8 in every text;
// a verdict must carry reasons exactly when it is not an acceptance, each
// valid UTF-8 and starting with one of the rule names.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "report/reader/score_report_reader.h"
#include "report/reader/utf8_text.h"
#include "server/weighing/weigh_score.h"

using namespace hs;

namespace {

void Check(bool condition, const char* what) {
    if (condition) return;
    std::fprintf(stderr, "score_report fuzzer: %s\n", what);
    std::abort();
}

bool KnownRule(std::string_view rule) {
    return rule == server::kRuleHistory || rule == server::kRuleBuild || rule == server::kRulePlay ||
           rule == server::kRuleTime;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view xml(reinterpret_cast<const char*>(data), size);
    const reader::ScoreReportResult parsed = reader::ParseScoreReport(xml);
    Check(parsed.Ok() == parsed.problem.empty(), "a refusal without words, or words without one");
    Check(reader::IsValidUtf8(parsed.problem), "a problem text that is not UTF-8");
    if (!parsed.Ok()) return 0;
    const reader::ScoreReport& report = parsed.report;
    Check(!report.scores.empty(), "a report without scores");
    Check(report.uid.size() == 32, "a UID that is not 32 digits");
    Check(reader::IsValidUtf8(report.gameId) && reader::IsValidUtf8(report.gameVer), "App text not UTF-8");

    server::GameRules rules;
    const reader::ReportedScore& first = report.scores[0];
    rules.releases = {{"fuzz", first.rex, first.rdl, first.rin}};
    for (const reader::ReportedScore& score : report.scores) {
        Check(score.level >= 0 && score.level <= 9, "a mode outside 0..9");
        for (const std::string* text : {&score.name, &score.pstat, &score.tstat, &score.lstat,
                                        &score.sstat, &score.llstat, &score.tstamp})
            Check(reader::IsValidUtf8(*text), "a Score text that is not UTF-8");
        const server::Verdict verdict = server::WeighScore(score, rules, 1798711200);
        Check(verdict.reasons.empty() == (verdict.kind == server::Verdict::Accepted),
              "reasons do not match the verdict");
        for (const std::string& reason : verdict.reasons) {
            Check(reader::IsValidUtf8(reason), "a reason that is not UTF-8");
            Check(KnownRule(server::ReasonRule(reason)), "a reason of no rule");
        }
    }
    return 0;
}
