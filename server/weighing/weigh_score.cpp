#include "server/weighing/weigh_score.h"

#include <optional>
#include <string>
#include <vector>

#include "report/reader/stat_lines.h"
#include "report/reader/utf8_text.h"
#include "server/weighing/report_time.h"

namespace hs::server {

namespace {

using reader::HistogramPair;

// Collects the reasons of one weighing and the worst verdict among them.
class Scale {
public:
    void Flag(std::string_view rule, const std::string& why) { Add(Verdict::Flagged, rule, why); }
    void Reject(std::string_view rule, const std::string& why) { Add(Verdict::Rejected, rule, why); }
    Verdict Take() { return std::move(verdict_); }

private:
    void Add(Verdict::Kind kind, std::string_view rule, const std::string& why) {
        if (kind > verdict_.kind) verdict_.kind = kind;
        verdict_.reasons.push_back(std::string(rule) + ": " + why);
    }
    Verdict verdict_;
};

std::uint32_t ChangeCount(const std::vector<HistogramPair>& pairs) {
    std::uint32_t total = 0;
    for (const HistogramPair& pair : pairs) total += static_cast<std::uint32_t>(pair.count);
    return total;
}

// The histograms must tell the same story as Points: the library records
// every change of the score, clamps included, and nothing else moves it.
void WeighHistory(const reader::ReportedScore& score, Scale& scale) {
    std::string problem;
    const auto steps = reader::ParseHistogram(score.pstat, &problem);
    if (!steps) return scale.Reject(kRuleHistory, "PStat " + problem);
    const auto intervals = reader::ParseHistogram(score.tstat, &problem);
    if (!intervals) return scale.Reject(kRuleHistory, "TStat " + problem);
    const auto rates = reader::ParseHistogram(score.sstat, &problem);
    if (!rates) return scale.Reject(kRuleHistory, "SStat " + problem);

    std::uint32_t sum = 0;  // the score's own 32-bit wrapping arithmetic
    for (const HistogramPair& pair : *steps)
        sum += static_cast<std::uint32_t>(pair.key) * static_cast<std::uint32_t>(pair.count);
    if (sum != static_cast<std::uint32_t>(score.points))
        scale.Flag(kRuleHistory, "the changes of PStat add up to " +
                                     std::to_string(static_cast<std::int32_t>(sum)) + ", not to the " +
                                     std::to_string(score.points) + " points");
    const std::uint32_t changes = ChangeCount(*steps);
    if (ChangeCount(*intervals) != changes || ChangeCount(*rates) != changes)
        scale.Flag(kRuleHistory, "PStat counts " + std::to_string(changes) + " changes, TStat " +
                                     std::to_string(ChangeCount(*intervals)) + " and SStat " +
                                     std::to_string(ChangeCount(*rates)));
}

void WeighBuild(const reader::ReportedScore& score, const GameRules& rules, Scale& scale) {
    for (const KnownRelease& release : rules.releases)
        if (release.exe == score.rex && release.library == score.rdl && release.settings == score.rin)
            return;
    scale.Flag(kRuleBuild, "unknown build (REx " + std::to_string(score.rex) + ", RDl " +
                               std::to_string(score.rdl) + ", RIn " + std::to_string(score.rin) + ")");
}

void WeighPlay(const reader::ReportedScore& score, const WeighingLimits& limits, Scale& scale) {
    const std::int64_t tenths = score.ptime;
    if (tenths < 0)
        return scale.Reject(kRulePlay, "PTime " + std::to_string(tenths) +
                                           " is negative: more active play than the library can count");
    if (tenths < limits.minPlayTenths)
        scale.Flag(kRulePlay, std::to_string(tenths) + " tenths of a second of active play, fewer than " +
                                  std::to_string(limits.minPlayTenths));
    if (limits.maxPlayTenths > 0 && tenths > limits.maxPlayTenths)
        scale.Flag(kRulePlay, std::to_string(tenths) + " tenths of a second of active play, more than " +
                                  std::to_string(limits.maxPlayTenths));
    // Points per second = points * 10 / tenths, compared without dividing.
    if (limits.maxPointsPerSecond > 0 && tenths > 0 && score.points > 0 &&
        std::int64_t{score.points} * 10 > limits.maxPointsPerSecond * tenths)
        scale.Flag(kRulePlay, std::to_string(std::int64_t{score.points} * 10 / tenths) +
                                  " points per second of active play, more than " +
                                  std::to_string(limits.maxPointsPerSecond));
    if (limits.maxIdleSeconds > 0 && score.mknum == 0 && score.kknum == 0 && score.mlen == 0 &&
        tenths > limits.maxIdleSeconds * 10)
        scale.Flag(kRulePlay, "no click, key or mouse travel in " + std::to_string(tenths / 10) +
                                  " s of active play, more than " +
                                  std::to_string(limits.maxIdleSeconds) + " s");
}

// The first line of a log where its time goes back, or 0 when it never does
// and starts at 0 (the time of the log's first record to itself).
template <typename Line>
std::size_t FirstLineOutOfOrder(const std::vector<Line>& lines) {
    for (std::size_t i = 0; i < lines.size(); ++i)
        if ((i == 0 && lines[i].time != 0) || (i > 0 && lines[i].time < lines[i - 1].time))
            return i + 1;
    return 0;
}

void WeighTime(const reader::ReportedScore& score, const WeighingLimits& limits,
               std::int64_t receivedUtc, Scale& scale) {
    const std::optional<std::int64_t> stamped = StampToUtc(score.tstamp, receivedUtc);
    if (!stamped) {
        scale.Reject(kRuleTime, "TStamp \"" + reader::ShownText(score.tstamp, 24) + "\" is not a UTC date and time (yy:mm:dd:hh:mm:ss)");
    } else if (*stamped > receivedUtc + limits.clockSkewSeconds) {
        scale.Flag(kRuleTime, "TStamp " + score.tstamp + " lies " + std::to_string(*stamped - receivedUtc) +
                                  " s after the receipt, more than the " +
                                  std::to_string(limits.clockSkewSeconds) + " s allowed");
    }

    std::string problem;
    const auto lives = reader::ParseLivesLog(score.lstat, &problem);
    if (!lives) {
        scale.Reject(kRuleHistory, "LStat " + problem);
    } else if (const std::size_t line = FirstLineOutOfOrder(*lives)) {
        scale.Flag(kRuleTime, "the times of LStat go backwards at line " + std::to_string(line));
    }
    const auto levels = reader::ParseLevelLog(score.llstat, &problem);
    if (!levels) {
        scale.Reject(kRuleHistory, "LLStat " + problem);
    } else if (const std::size_t line = FirstLineOutOfOrder(*levels)) {
        scale.Flag(kRuleTime, "the times of LLStat go backwards at line " + std::to_string(line));
    }
}

}  // namespace

Verdict WeighScore(const reader::ReportedScore& score, const GameRules& rules,
                   std::int64_t receivedUtc) {
    Scale scale;
    WeighHistory(score, scale);
    WeighBuild(score, rules, scale);
    WeighPlay(score, rules.limits, scale);
    WeighTime(score, rules.limits, receivedUtc, scale);
    return scale.Take();
}

}  // namespace hs::server
