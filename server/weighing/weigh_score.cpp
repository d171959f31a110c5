/*
 * Weighs one reported score in five passes that share a Scale, which gathers their reasons and
 * keeps the worst verdict. The limits come from the score's mode, the known builds from the game
 * as a whole. One pass does not stop the next, so a rejected score still carries the reasons of
 * the later ones. The histograms and logs are parsed anew where they are needed: WeighHistory and
 * WeighTime report a text that does not parse, while WeighGame passes over it, so that one broken
 * text is not reported twice.
 */
#include "server/weighing/weigh_score.h"

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "report/reader/stat_lines.h"
#include "report/reader/utf8_text.h"
#include "server/weighing/legal_change.h"
#include "server/weighing/report_time.h"

namespace hs::server {

namespace {

using reader::HistogramPair;

// Collects the reasons of one weighing and the worst verdict among them.
class Scale {
public:
    void Flag(std::string_view rule, const std::string& why) { Add(Verdict::Flagged, rule, why); }
    void Reject(std::string_view rule, const std::string& why) { Add(Verdict::Rejected, rule, why); }
    // Moves the verdict out, so it comes last, after the passes have added their reasons.
    Verdict Take() { return std::move(verdict_); }

private:
    void Add(Verdict::Kind kind, std::string_view rule, const std::string& why) {
        // Relies on the order of Verdict::Kind, Accepted below Flagged below Rejected: a later
        // flag cannot soften a rejection.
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
// Every change must be one the game can make.
void WeighHistory(const reader::ReportedScore& score, const WeighingLimits& limits, Scale& scale) {
    // The parser's message completes the reason. The first histogram that does not parse ends this
    // pass, since the comparisons below need all three.
    std::string problem;
    const auto steps = reader::ParseHistogram(score.pstat, &problem);
    if (!steps) return scale.Reject(kRuleHistory, "PStat " + problem);
    const auto intervals = reader::ParseHistogram(score.tstat, &problem);
    if (!intervals) return scale.Reject(kRuleHistory, "TStat " + problem);
    const auto rates = reader::ParseHistogram(score.sstat, &problem);
    if (!rates) return scale.Reject(kRuleHistory, "SStat " + problem);

    std::uint32_t sum = 0;  // the score's own 32-bit wrapping arithmetic
    // Unsigned products and sums wrap without undefined behaviour. A change of -50 counted twice
    // adds 2^32 - 100, which the cast back to a signed number shows as -100.
    for (const HistogramPair& pair : *steps)
        sum += static_cast<std::uint32_t>(pair.key) * static_cast<std::uint32_t>(pair.count);
    if (sum != static_cast<std::uint32_t>(score.points))
        scale.Flag(kRuleHistory, "the changes of PStat add up to " +
                                     std::to_string(static_cast<std::int32_t>(sum)) + ", not to the " +
                                     std::to_string(score.points) + " points");
    // Each change is counted once in each histogram, so the three totals must agree even though
    // their keys differ.
    const std::uint32_t changes = ChangeCount(*steps);
    if (ChangeCount(*intervals) != changes || ChangeCount(*rates) != changes)
        scale.Flag(kRuleHistory, "PStat counts " + std::to_string(changes) + " changes, TStat " +
                                     std::to_string(ChangeCount(*intervals)) + " and SStat " +
                                     std::to_string(ChangeCount(*rates)));

    // One reason covers all the illegal changes: the first pair is quoted, and `illegal` counts
    // pairs, not single changes. Three illegal pairs read as the first "and 2 other such".
    std::size_t illegal = 0;
    const HistogramPair* first = nullptr;
    for (const HistogramPair& pair : *steps) {
        if (LegalChange(pair.key, limits)) continue;
        if (!first) first = &pair;
        ++illegal;
    }
    if (first)
        scale.Reject(kRuleHistory, "PStat holds " + std::to_string(first->count) + " change(s) of " +
                                       std::to_string(first->key) + " points, which the game cannot make" +
                                       (illegal > 1 ? " (and " + std::to_string(illegal - 1) + " other such)" : ""));
}

// The three checksums must match within one release; a mix of files from two known releases is
// flagged as unknown.
void WeighBuild(const reader::ReportedScore& score, const GameRules& rules, Scale& scale) {
    for (const KnownRelease& release : rules.releases)
        if (release.exe == score.rex && release.library == score.rdl && release.settings == score.rin)
            return;
    scale.Flag(kRuleBuild, "unknown build (REx " + std::to_string(score.rex) + ", RDl " +
                               std::to_string(score.rdl) + ", RIn " + std::to_string(score.rin) + ")");
}

// The points rule multiplies in 64 bits, so no fraction is lost: 500 points in 4 tenths against a
// limit of 1000 compares 5000 with 4000 and is flagged as 1250 points per second. No active play
// skips that rule, which also keeps the division in its message from dividing by zero.
void WeighPlay(const reader::ReportedScore& score, const WeighingLimits& limits, Scale& scale) {
    const std::int64_t tenths = score.ptime;
    // A negative time ends the pass, as the rules below would measure nothing with it.
    if (tenths < 0)
        return scale.Reject(kRulePlay, "PTime " + std::to_string(tenths) +
                                           " is negative: more active play than the library can count");
    // Needs no test for a limit of 0 or less: `tenths` is not negative here, so such a limit never
    // flags.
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
    // A single click, key or bit of mouse travel lifts this rule. The limit is in seconds and the
    // play in tenths: with 600, 6000 tenths pass and 6001 are flagged.
    if (limits.maxIdleSeconds > 0 && score.mknum == 0 && score.kknum == 0 && score.mlen == 0 &&
        tenths > limits.maxIdleSeconds * 10)
        scale.Flag(kRulePlay, "no click, key or mouse travel in " + std::to_string(tenths / 10) +
                                  " s of active play, more than " +
                                  std::to_string(limits.maxIdleSeconds) + " s");
}

// The score changes of a histogram whose key lies within one of `key`
// (the key and its two neighbours).
std::int64_t CountNear(const std::vector<HistogramPair>& pairs, std::int32_t key) {
    // The neighbours are computed in 64 bits, so a key at either end of the 32-bit range does not
    // overflow.
    std::int64_t total = 0;
    for (const HistogramPair& pair : pairs)
        if (std::int64_t{pair.key} >= std::int64_t{key} - 1 && std::int64_t{pair.key} <= std::int64_t{key} + 1)
            total += pair.count;
    return total;
}

// How the play went against what the game can produce: how fast one change
// came, how steady the changes came, the points of each level, the levels
// and the lives. A text that does not parse is the history's and the
// time's to report.
void WeighGame(const reader::ReportedScore& score, const WeighingLimits& limits, Scale& scale) {
    // SStat: a change's points times 100 over the milliseconds since the
    // change before, that is points per tenth of a second.
    if (limits.maxChangePointsPerSecond > 0) {
        // A key of 50 is 50 points per tenth of a second, thus 500 per second. Starting from 0
        // leaves out negative rates, so only gains are held to this limit.
        if (const auto rates = reader::ParseHistogram(score.sstat, nullptr)) {
            std::int64_t fastest = 0;
            for (const HistogramPair& pair : *rates)
                if (pair.count > 0 && std::int64_t{pair.key} * 10 > fastest) fastest = std::int64_t{pair.key} * 10;
            if (fastest > limits.maxChangePointsPerSecond)
                scale.Flag(kRulePlay, "a score change came at " + std::to_string(fastest) +
                                          " points per second since the change before, more than the game's " +
                                          std::to_string(limits.maxChangePointsPerSecond));
        }
    }
    if (limits.maxSameIntervalPercent > 0) {
        if (const auto intervals = reader::ParseHistogram(score.tstat, nullptr)) {
            const std::int64_t changes = ChangeCount(*intervals);
            std::int64_t most = 0;
            std::int32_t mostKey = 0;
            for (const HistogramPair& pair : *intervals) {
                // Three neighbouring keys are taken together, so that a steady rhythm split by
                // rounding still counts as one. On a tie the key met first is kept.
                const std::int64_t near = CountNear(*intervals, pair.key);
                if (near > most) most = near, mostKey = pair.key;
            }
            // With 20 changes, 4 at key 9, 10 at key 10, 5 at key 11 and 1 at key 30, `most` is 19
            // around key 10: 1900 is over 90 * 20 = 1800 and is flagged, while 18 would pass.
            if (changes >= kSteadyChangesAtLeast && most * 100 > limits.maxSameIntervalPercent * changes)
                scale.Flag(kRulePlay, std::to_string(most) + " of the " + std::to_string(changes) +
                                          " score changes came " + std::to_string(mostKey) +
                                          " tenths of a second (give or take one) after the one before,"
                                          " more steadily than a player plays");
        }
    }

    // Kept for three rules below: the points per level, the highest level and the most lives.
    const auto levels = reader::ParseLevelLog(score.llstat, nullptr);
    if (levels && limits.maxPointsPerLevel > 0) {
        // The points from one level start to the next, the last level's up
        // to the final score, and any before the first start. The first
        // level over the limit is named, the others counted.
        std::int64_t before = 0, over = 0;
        std::int32_t level = 0;
        bool started = false;
        std::string first;
        // Weighs the stretch from `before` to `until`, reading the state that the loop below moves
        // on. Only the first stretch over the limit gets a text; later ones just raise `over`.
        auto weigh = [&](std::int64_t until) {
            const std::int64_t gained = until - before;
            if (gained <= limits.maxPointsPerLevel) return;
            if (over++ == 0)
                first = std::to_string(gained) + " points " +
                        (started ? "in level " + std::to_string(level) : std::string("before any level started"));
        };
        for (const reader::LevelLine& line : *levels) {
            // Weighs before the state moves on, so the gain is charged to the level just left.
            // With a limit of 1000, starts at 0, 800 and 2500 points and a final 2600, the gains
            // are 0, 800, 1700 and 100, and level 2 is named.
            weigh(line.score);
            before = line.score;
            level = line.level;
            started = true;
        }
        // Closes the last level. With an empty log this is the only stretch, and the whole score
        // counts as made before any level started.
        weigh(score.points);
        if (over)
            scale.Flag(kRulePlay, first + ", more than the game's " + std::to_string(limits.maxPointsPerLevel) +
                                      " a level" +
                                      (over > 1 ? " (and " + std::to_string(over - 1) + " other such levels)" : ""));
    }
    if (levels && limits.maxLevel > 0) {
        for (std::size_t i = 0; i < levels->size(); ++i)
            if ((*levels)[i].level > limits.maxLevel) {
                scale.Flag(kRulePlay, "LLStat starts level " + std::to_string((*levels)[i].level) + " at line " +
                                          std::to_string(i + 1) + ", past the game's last level " +
                                          std::to_string(limits.maxLevel));
                // Only the first line past the last level is reported.
                break;
            }
    }

    const auto lives = reader::ParseLivesLog(score.lstat, nullptr);
    // A log that parses but is empty is flagged too; one that does not parse is left to WeighTime.
    if (lives && limits.startLives > 0 && (lives->empty() || lives->front().lives != limits.startLives))
        scale.Flag(kRulePlay, lives->empty() ? std::string("no lives log, where a game starts with ") +
                                                   std::to_string(limits.startLives) + " lives"
                                             : "the game started with " + std::to_string(lives->front().lives) +
                                                   " lives, not the game's " + std::to_string(limits.startLives));
    // Takes the highest number of lives from both logs, so either one can show it when the other
    // does not parse.
    if (limits.maxLives > 0) {
        std::int64_t most = 0;
        if (lives)
            for (const reader::LivesLine& line : *lives) most = std::max<std::int64_t>(most, line.lives);
        if (levels)
            for (const reader::LevelLine& line : *levels) most = std::max<std::int64_t>(most, line.lives);
        if (most > limits.maxLives)
            scale.Flag(kRulePlay, std::to_string(most) + " lives, more than the game's " +
                                      std::to_string(limits.maxLives));
    }
}

// The first line of a log where its time goes back, or 0 when it never does
// and starts at 0 (the time of the log's first record to itself).
template <typename Line>
std::size_t FirstLineOutOfOrder(const std::vector<Line>& lines) {
    // Equal times are in order. Times 0, 5, 5, 3 give 4, and a log starting at 2 gives 1; counting
    // lines from 1 leaves 0 free to mean none, so callers can test the result as a condition.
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
        // A log that does not parse falls under the history rule and rejects; times out of order
        // fall under the time rule and only flag.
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
    // The score's `level` serves as the mode here, apart from the level numbers in LLStat; a mode
    // without limits of its own gets the game's.
    const WeighingLimits& limits = rules.LimitsOf(score.level);
    // The order of the passes is the order of the reasons in the verdict.
    WeighHistory(score, limits, scale);
    WeighBuild(score, rules, scale);
    WeighPlay(score, limits, scale);
    WeighGame(score, limits, scale);
    WeighTime(score, limits, receivedUtc, scale);
    return scale.Take();
}

}  // namespace hs::server
