/*
 * Runs WeighScore over tables of cases, each of which changes an honest report, the game's rules
 * or both, and compares the verdict and its reasons with those expected. Honest and Rules build a
 * matching pair that passes every rule, so a failure comes from the one thing a case changes.
 * ExpectVerdicts serves the tables whose cases give at most one reason. The last test has a loop
 * of its own, because there several rules fail at once and the order of their reasons matters.
 */
#include "server/weighing/weigh_score.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace hs::server {
namespace {

// 2026-12-31 10:00:00 UTC.
constexpr std::int64_t kReceived = 1798711200;

// The releases share their library value on purpose: a report must match all three values of one
// release. REx -1234567 with RIn 43 takes parts from both and counts as an unknown build.
GameRules Rules() {
    GameRules rules;  // the default limits
    rules.releases = {{"1.0", -1234567, 7654321, 42}, {"1.1", 99, 7654321, 43}};
    return rules;
}

// A result as an honest game writes it: two minutes of play, two score
// changes, a lost life and two levels, stamped a minute before the receipt.
reader::ReportedScore Honest() {
    // The fields depend on each other, so a case that changes one often has to change others to
    // keep a second rule from failing.
    reader::ReportedScore s;
    s.name = "Ann";
    s.points = 1750;
    s.level = 1;
    // Tenths of a second: 1200 is 120 s, and 1750 points in that time make 14 points per second,
    // rounded down.
    s.ptime = 1200;
    s.mknum = 40;
    s.kknum = 12;
    s.mlen = 5230;
    s.psp = 2400;
    // These three values are those of release "1.0" in Rules().
    s.rex = -1234567;
    s.rdl = 7654321;
    s.rin = 42;
    // The form is yy:mm:dd:hh:mm:ss in UTC, here 60 s before kReceived. A two-digit year of 99 is
    // read as past, not as 2099, which would lie far beyond the allowed skew.
    s.tstamp = "26:12:31:09:59:00";
    // Each line is a value and how often it came, closed by a semicolon. The products must add up
    // to the points, 250 + 1500 = 1750, and the counts of PStat, TStat and SStat must agree, here
    // 2 each.
    s.pstat = "250:1;\n1500:1;\n";
    s.tstat = "3:1;\n400:1;\n";
    s.sstat = "375:1;\n5000:1;\n";
    // Time, lives and points. The times may not decrease from line to line.
    s.lstat = "0:3:0;\n350:2:1500;\n";
    // Level, time, lives and points at the start of each level. The first time must be 0, and the
    // points that a level gave are the difference to the next line's, or to the final points for
    // the last level.
    s.llstat = "2:0:3:0;\n3:700:2:1750;\n";
    return s;
}

// The order of the members matters, as the tables fill them by position. A {} in the place of
// rules gives an empty function, which leaves Rules() as it is.
struct Case {
    const char* name;
    std::function<void(reader::ReportedScore&)> change;
    std::function<void(GameRules&)> rules;  // may be empty
    Verdict::Kind kind;
    const char* reason;  // the start of the one reason expected; null when accepted
};

// Stands in where a case alters only the rules: change is called unchecked, and calling an empty
// std::function throws.
void NoChange(reader::ReportedScore&) {}

// Weighs the honest fixture changed by each case against its rules.
template <std::size_t N>
void ExpectVerdicts(const Case (&cases)[N]) {
    // Report and rules are built anew for each case, so no change leaks into the next one.
    for (const Case& c : cases) {
        reader::ReportedScore score = Honest();
        c.change(score);
        GameRules rules = Rules();
        if (c.rules) c.rules(rules);
        // The fixed receipt time makes the skew exact: a stamp of 10:05:00 is 300 s late and
        // passes, 10:05:01 is 301 s late and is flagged.
        const Verdict verdict = WeighScore(score, rules, kReceived);
        // Gathered only for the failure messages, to show which rules really spoke.
        std::string reasons;
        for (const std::string& reason : verdict.reasons) reasons += "\n  " + reason;
        EXPECT_EQ(verdict.kind, c.kind) << c.name << reasons;
        if (!c.reason) {
            EXPECT_TRUE(verdict.reasons.empty()) << c.name << reasons;
            continue;
        }
        // ASSERT, not EXPECT, since the next line reads element 0. On failure it leaves the
        // function, so the remaining cases of the table do not run.
        ASSERT_EQ(verdict.reasons.size(), 1u) << c.name << reasons;
        // rfind from position 0 can match only at the very start, which makes this a prefix test;
        // a case may leave off the end of a long reason.
        EXPECT_EQ(verdict.reasons[0].rfind(c.reason, 0), 0u) << c.name << reasons;
    }
}

// Every rule, on the honest fixture changed in one point: accepted, flagged
// or rejected, with the rule's name first in its reason.
TEST(WeighScoreTest, EachRuleAcceptsFlagsOrRejects) {
    // Many cases sit right at a limit. 1800 points in 18 tenths are exactly 1000 per second and
    // pass, while 1750 in 17 tenths give 1029 and do not. Idle play is compared in tenths, so 6001
    // is over although the reason prints 600 s. The wrapped sum is 2 x 1073741824 = 2147483648,
    // which as a 32-bit number is -2147483648, the points given.
    const Case cases[] = {
        {"honest", NoChange, {}, Verdict::Accepted, nullptr},
        // history
        {"clamped to zero", [](auto& s) { s.points = 0; s.pstat = "-50:1;\n50:1;\n"; }, {},
         Verdict::Accepted, nullptr},
        {"wrapped sum", [](auto& s) { s.points = -2147483647 - 1; s.pstat = "1073741824:2;\n"; s.tstat = "0:2;\n"; s.sstat = "1:2;\n"; },
         {}, Verdict::Accepted, nullptr},
        {"points raised", [](auto& s) { s.points = 17500; }, {}, Verdict::Flagged,
         "history: the changes of PStat add up to 1750, not to the 17500 points"},
        {"a change missing in TStat", [](auto& s) { s.tstat = "3:1;\n"; }, {}, Verdict::Flagged,
         "history: PStat counts 2 changes, TStat 1 and SStat 2"},
        {"a change more in SStat", [](auto& s) { s.sstat = "375:2;\n5000:1;\n"; }, {}, Verdict::Flagged,
         "history: PStat counts 2 changes, TStat 2 and SStat 3"},
        {"PStat unreadable", [](auto& s) { s.pstat = "250:1\n"; }, {}, Verdict::Rejected,
         "history: PStat line 1"},
        {"LLStat unreadable", [](auto& s) { s.llstat = "2:0:3;\n"; }, {}, Verdict::Rejected,
         "history: LLStat line 1"},
        // build
        {"another release", [](auto& s) { s.rex = 99; s.rin = 43; }, {}, Verdict::Accepted, nullptr},
        {"changed executable", [](auto& s) { s.rex = 5; }, {}, Verdict::Flagged,
         "build: unknown build (REx 5, RDl 7654321, RIn 42)"},
        {"parts of two releases", [](auto& s) { s.rin = 43; }, {}, Verdict::Flagged, "build: unknown build"},
        {"no release known", NoChange, [](GameRules& r) { r.releases.clear(); }, Verdict::Flagged,
         "build: unknown build"},
        // play
        {"too short", [](auto& s) { s.ptime = 9; s.points = 0; s.pstat = s.tstat = s.sstat = ""; }, {},
         Verdict::Flagged, "play: 9 tenths of a second of active play, fewer than 10"},
        {"too long", [](auto& s) { s.ptime = 360001; }, {}, Verdict::Flagged,
         "play: 360001 tenths of a second of active play, more than 360000"},
        {"negative play time", [](auto& s) { s.ptime = -5; }, {}, Verdict::Rejected, "play: PTime -5"},
        {"at the points limit", [](auto& s) { s.ptime = 18; s.points = 1800; s.pstat = "1800:1;\n"; s.tstat = "0:1;\n"; s.sstat = "1:1;\n"; },
         {}, Verdict::Accepted, nullptr},
        {"past the points limit", [](auto& s) { s.ptime = 17; }, {}, Verdict::Flagged,
         "play: 1029 points per second of active play, more than 1000"},
        {"a game's own points limit", NoChange, [](GameRules& r) { r.limits.maxPointsPerSecond = 10; },
         Verdict::Flagged, "play: 14 points per second"},
        {"idle over the limit", [](auto& s) { s.mknum = s.kknum = s.mlen = 0; s.ptime = 6001; }, {},
         Verdict::Flagged, "play: no click, key or mouse travel in 600 s of active play, more than 600 s"},
        {"idle within the limit", [](auto& s) { s.mknum = s.kknum = s.mlen = 0; s.ptime = 6000; }, {},
         Verdict::Accepted, nullptr},
        {"mouse travel only", [](auto& s) { s.mknum = s.kknum = 0; s.ptime = 60000; }, {},
         Verdict::Accepted, nullptr},
        // time
        {"stamp within the skew", [](auto& s) { s.tstamp = "26:12:31:10:05:00"; }, {}, Verdict::Accepted, nullptr},
        {"stamp past the skew", [](auto& s) { s.tstamp = "26:12:31:10:05:01"; }, {}, Verdict::Flagged,
         "time: TStamp 26:12:31:10:05:01 lies 301 s after the receipt, more than the 300 s allowed"},
        {"stamp next year", [](auto& s) { s.tstamp = "27:01:01:00:00:00"; }, {}, Verdict::Flagged,
         "time: TStamp 27:01:01:00:00:00 lies 50400 s after"},
        {"stamp of last century", [](auto& s) { s.tstamp = "99:06:30:12:00:00"; }, {}, Verdict::Accepted, nullptr},
        {"leap day", [](auto& s) { s.tstamp = "24:02:29:12:00:00"; }, {}, Verdict::Accepted, nullptr},
        {"no leap day", [](auto& s) { s.tstamp = "25:02:29:12:00:00"; }, {}, Verdict::Rejected,
         "time: TStamp \"25:02:29:12:00:00\" is not a UTC date and time"},
        {"month 13", [](auto& s) { s.tstamp = "26:13:01:12:00:00"; }, {}, Verdict::Rejected, "time: TStamp"},
        {"hour 24", [](auto& s) { s.tstamp = "26:12:01:24:00:00"; }, {}, Verdict::Rejected, "time: TStamp"},
        {"day 0", [](auto& s) { s.tstamp = "26:12:00:12:00:00"; }, {}, Verdict::Rejected, "time: TStamp"},
        {"not the form", [](auto& s) { s.tstamp = "2026-12-31 09:59"; }, {}, Verdict::Rejected, "time: TStamp"},
        {"empty stamp", [](auto& s) { s.tstamp = ""; }, {}, Verdict::Rejected, "time: TStamp"},
        {"lives log backwards", [](auto& s) { s.lstat = "0:3:0;\n350:2:1500;\n349:1:1500;\n"; }, {},
         Verdict::Flagged, "time: the times of LStat go backwards at line 3"},
        {"level log not from 0", [](auto& s) { s.llstat = "2:5:3:0;\n"; }, {}, Verdict::Flagged,
         "time: the times of LLStat go backwards at line 1"},
        {"empty logs", [](auto& s) { s.lstat = s.llstat = ""; }, {}, Verdict::Accepted, nullptr},
    };
    // Every case must fail one rule at most. That is why "too short" also clears the points and
    // the change logs: 1750 points in 9 tenths would be 1944 per second, over the points limit as
    // well.
    ExpectVerdicts(cases);
}

// The game's own rules, declared in its configuration, on the honest
// fixture (two changes of 250 and 1500 points, lives 3 then 2, levels 2 and
// 3): a change the game cannot make rejects, play beyond its limits flags.
TEST(WeighScoreTest, TheGamesOwnRules) {
    // Wraps a change of the general limits as a change of the whole rules. The inner lambda copies
    // set, because it is called long after this parameter is gone.
    const auto limits = [](std::function<void(WeighingLimits&)> set) {
        return [set](GameRules& r) { set(r.limits); };
    };
    // The first case puts the limits right at what the honest report reaches, and later cases move
    // single ones past it to show where each begins to fail.
    const Case cases[] = {
        {"within every rule", NoChange, limits([](WeighingLimits& w) {
             // Ranges include both ends: {250, 250} admits just 250. Losses need a range of their
             // own, as {1, 2000} does not cover -50.
             w.scoreChanges = {{250, 250}, {1000, 2000}};
             // Compared with the size of a change whatever its sign, so a loss of 1750 breaks a
             // limit of 1500 too.
             w.maxScoreChange = 1500;
             // Level 2 runs from 0 to 1750 points and just fits; level 3 starts at 1750 and adds
             // nothing.
             w.maxPointsPerLevel = 1750;
             // The SStat value 5000 stands for 50000 points per second, so a limit of 49999
             // already flags it.
             w.maxChangePointsPerSecond = 50000;
             // Read from LStat: with that log empty the rule flags the report, even though LLStat
             // still shows 3 lives.
             w.startLives = 3;
             // Both LStat and LLStat are searched for the highest number of lives.
             w.maxLives = 3;
             w.maxLevel = 3;
         }),
         Verdict::Accepted, nullptr},
        {"a change outside the list", NoChange, limits([](WeighingLimits& w) { w.scoreChanges = {{10, 1000}}; }),
         Verdict::Rejected, "history: PStat holds 1 change(s) of 1500 points, which the game cannot make"},
        {"two changes outside the list", NoChange, limits([](WeighingLimits& w) { w.scoreChanges = {{1, 1}}; }),
         Verdict::Rejected, "history: PStat holds 1 change(s) of 250 points, which the game cannot make (and 1 other such)"},
        {"a loss the game never gives", [](auto& s) { s.points = 1700; s.pstat = "-50:1;\n250:1;\n1500:1;\n"; s.tstat = "3:1;\n400:2;\n"; s.sstat = "1:1;\n375:1;\n5000:1;\n"; },
         limits([](WeighingLimits& w) { w.scoreChanges = {{1, 2000}}; }), Verdict::Rejected,
         "history: PStat holds 1 change(s) of -50 points"},
        {"a change above the largest", NoChange, limits([](WeighingLimits& w) { w.maxScoreChange = 1499; }),
         Verdict::Rejected, "history: PStat holds 1 change(s) of 1500 points"},
        {"a loss above the largest", [](auto& s) { s.points = 0; s.pstat = "-1750:1;\n250:1;\n1500:1;\n"; s.tstat = "3:1;\n400:2;\n"; s.sstat = "1:1;\n375:1;\n5000:1;\n"; },
         limits([](WeighingLimits& w) { w.maxScoreChange = 1500; }), Verdict::Rejected,
         "history: PStat holds 1 change(s) of -1750 points"},
        {"a level gives too much", NoChange, limits([](WeighingLimits& w) { w.maxPointsPerLevel = 1749; }),
         Verdict::Flagged, "play: 1750 points in level 2, more than the game's 1749 a level"},
        {"the last level up to the points", [](auto& s) { s.points = 9750; s.pstat = "250:1;\n1500:1;\n8000:1;\n"; s.tstat = "3:1;\n400:2;\n"; s.sstat = "1:1;\n375:1;\n5000:1;\n"; },
         limits([](WeighingLimits& w) { w.maxPointsPerLevel = 1750; }), Verdict::Flagged,
         "play: 8000 points in level 3, more than the game's 1750 a level"},
        {"points before any level", [](auto& s) { s.llstat = ""; }, limits([](WeighingLimits& w) { w.maxPointsPerLevel = 1000; }),
         Verdict::Flagged, "play: 1750 points before any level started"},
        {"two levels over", [](auto& s) { s.points = 9750; s.pstat = "250:1;\n1500:1;\n8000:1;\n"; s.tstat = "3:1;\n400:2;\n"; s.sstat = "1:1;\n375:1;\n5000:1;\n"; },
         limits([](WeighingLimits& w) { w.maxPointsPerLevel = 1000; }), Verdict::Flagged,
         "play: 1750 points in level 2, more than the game's 1000 a level (and 1 other such levels)"},
        {"a level past the last", NoChange, limits([](WeighingLimits& w) { w.maxLevel = 2; }), Verdict::Flagged,
         "play: LLStat starts level 3 at line 2, past the game's last level 2"},
        {"more lives than the game gives", [](auto& s) { s.lstat = "0:3:0;\n350:4:1500;\n"; },
         limits([](WeighingLimits& w) { w.maxLives = 3; }), Verdict::Flagged, "play: 4 lives, more than the game's 3"},
        {"lives of the level log count", [](auto& s) { s.llstat = "2:0:3:0;\n3:700:9:1750;\n"; },
         limits([](WeighingLimits& w) { w.maxLives = 3; }), Verdict::Flagged, "play: 9 lives"},
        {"another start", NoChange, limits([](WeighingLimits& w) { w.startLives = 5; }), Verdict::Flagged,
         "play: the game started with 3 lives, not the game's 5"},
        {"no lives log", [](auto& s) { s.lstat = ""; }, limits([](WeighingLimits& w) { w.startLives = 3; }),
         Verdict::Flagged, "play: no lives log"},
        {"a change too fast", NoChange, limits([](WeighingLimits& w) { w.maxChangePointsPerSecond = 49999; }),
         Verdict::Flagged, "play: a score change came at 50000 points per second"},
        {"the mode's own rules", NoChange, [](GameRules& r) {
             // Indexed by the mode of the score. The honest report has level 1, so the second
             // entry is the one that applies.
             r.modeLimits = {WeighingLimits{}, WeighingLimits{}};
             r.modeLimits[1].maxScoreChange = 1000;
         },
         Verdict::Rejected, "history: PStat holds 1 change(s) of 1500 points"},
        {"another mode's rules", NoChange, [](GameRules& r) {
             // Only mode 0 has an entry here. Its limit of 1000 would reject the change of 1500,
             // so acceptance shows that it is not applied to mode 1.
             r.modeLimits = {WeighingLimits{}};
             r.modeLimits[0].maxScoreChange = 1000;
         },
         Verdict::Accepted, nullptr},
        // Input no human makes: the changes at one interval, give or take a
        // tenth of a second.
        {"steady changes", [](auto& s) { s.points = 2000; s.pstat = "100:20;\n"; s.tstat = "29:2;\n30:16;\n31:1;\n90:1;\n"; s.sstat = "3:20;\n"; s.llstat = ""; },
         {}, Verdict::Flagged, "play: 19 of the 20 score changes came 30 tenths of a second (give or take one) after the one before"},
        {"the fewest changes told", [](auto& s) { s.points = 1200; s.pstat = "100:12;\n"; s.tstat = "30:12;\n"; s.sstat = "3:12;\n"; s.llstat = ""; },
         {}, Verdict::Flagged, "play: 12 of the 12 score changes"},
        {"steady enough for a player", [](auto& s) { s.points = 2000; s.pstat = "100:20;\n"; s.tstat = "29:2;\n30:15;\n32:3;\n"; s.sstat = "3:20;\n"; s.llstat = ""; },
         {}, Verdict::Accepted, nullptr},
        {"too few changes to tell", [](auto& s) { s.points = 1100; s.pstat = "100:11;\n"; s.tstat = "30:11;\n"; s.sstat = "3:11;\n"; s.llstat = ""; },
         {}, Verdict::Accepted, nullptr},
        {"steadiness not weighed", [](auto& s) { s.points = 2000; s.pstat = "100:20;\n"; s.tstat = "30:20;\n"; s.sstat = "3:20;\n"; s.llstat = ""; },
         limits([](WeighingLimits& w) { w.maxSameIntervalPercent = 0; }), Verdict::Accepted, nullptr},
    };
    // For the steady cases, count the intervals within one tenth of the commonest: 2 + 16 + 1 = 19
    // of 20 is flagged, while 2 + 15 = 17 of 20 is not, the three at 32 lying outside. Below 12
    // changes nothing is told, and a percentage of 0 turns the rule off.
    ExpectVerdicts(cases);
}

// Failures add up: every failed rule keeps its reason, in the order the
// rules are weighed, and the worst of them is the verdict wherever it falls.
TEST(WeighScoreTest, EveryFailedRuleKeepsItsReasonAndTheWorstWins) {
    // Here rules is the exact list of rule names expected, in the order of weighing, and not a
    // change to the limits as in Case.
    const struct {
        const char* name;
        std::function<void(reader::ReportedScore&)> change;
        Verdict::Kind kind;
        std::vector<std::string_view> rules;
    } cases[] = {
        {"a reject last",
         [](auto& s) {
             // Breaks the sum of PStat but not the points limit: 99999 points in 6001 tenths are
             // only 166 per second, so the play reason comes from the idle time.
             s.points = 99999;
             s.rdl = 1;
             s.mknum = s.kknum = s.mlen = 0;
             s.ptime = 6001;
             // Day 32 makes the stamp unreadable, the one rejecting failure of the four. It comes
             // last, so a verdict taken from the first failure would wrongly stay at Flagged.
             s.tstamp = "26:12:32:00:00:00";
         },
         Verdict::Rejected, {kRuleHistory, kRuleBuild, kRulePlay, kRuleTime}},
        {"an unreadable history from an unknown build", [](auto& s) { s.pstat = "250:1\n"; s.rdl = 1; },
         Verdict::Rejected, {kRuleHistory, kRuleBuild}},
        {"flags alone", [](auto& s) { s.points = 17500; s.rdl = 1; }, Verdict::Flagged,
         {kRuleHistory, kRuleBuild}},
    };
    for (const auto& c : cases) {
        reader::ReportedScore score = Honest();
        c.change(score);
        const Verdict verdict = WeighScore(score, Rules(), kReceived);
        std::vector<std::string_view> rules;
        std::string reasons;
        for (const std::string& reason : verdict.reasons) {
            // Cuts the reason down to the name of its rule, so this test does not depend on the
            // wording.
            rules.push_back(ReasonRule(reason));
            reasons += "\n  " + reason;
        }
        EXPECT_EQ(verdict.kind, c.kind) << c.name << reasons;
        // Compares the whole list, so a missing, extra or swapped reason fails.
        EXPECT_EQ(rules, c.rules) << c.name << reasons;
    }
}

}  // namespace
}  // namespace hs::server
