// What the server weighs a game's scores against, from the game's entry in
// the configuration: the limits of plausible play, what the game's own play
// can produce, and the known releases.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace hs::server {

// Score changes from `low` to `high`, both included.
struct ChangeRange {
    std::int64_t low = 0;
    std::int64_t high = 0;
};

// Limits of plausible play and the game's own rules, per game
// ([games.weighing]) and, where a mode differs, per mode
// ([[games.weighing.modes]], in the order of the modes). A maximum of 0 or
// less sets no limit. The points limit applies only to a result with some
// active play: a result with none is judged by minPlayTenths alone.
struct WeighingLimits {
    std::int64_t minPlayTenths = 10;        // min_play_tenths: least active play
    std::int64_t maxPlayTenths = 360000;    // max_play_tenths: most active play
    std::int64_t maxPointsPerSecond = 1000; // max_points_per_second of active play
    std::int64_t maxIdleSeconds = 600;      // max_idle_seconds: most active play with no
                                            // click, key or mouse travel at all
    std::int64_t clockSkewSeconds = 300;    // clock_skew_seconds: how far a TStamp may
                                            // lie after the receipt

    // What the game's play can produce. A change outside these rejects the
    // result (the game cannot make it); the rest flag it.
    std::vector<ChangeRange> scoreChanges;  // score_changes: the legal changes; empty: any
    std::int64_t maxScoreChange = 0;        // max_score_change: the largest change, up or down
    std::int64_t maxPointsPerLevel = 0;     // max_points_per_level: from one level start to the next
    std::int64_t maxChangePointsPerSecond = 0;  // max_change_points_per_second: of one change,
                                                // over the time since the change before (SStat)
    std::int64_t startLives = 0;            // start_lives: the lives a game starts with
    std::int64_t maxLives = 0;              // max_lives
    std::int64_t maxLevel = 0;              // max_level: the highest level number
    // Input no human makes: the largest share of the score changes, in
    // percent, whose time since the change before falls into one tenth of
    // a second or its two neighbours (TStat), once a result has
    // kSteadyChangesAtLeast changes. A game that scores on a fixed timer
    // sets it to 0.
    std::int64_t maxSameIntervalPercent = 90;  // max_same_interval_percent
};

inline constexpr std::int64_t kSteadyChangesAtLeast = 12;

// One shipped build of a game ([[games.releases]]): the checksums its
// reports carry, as the report prints them (signed decimal).
struct KnownRelease {
    std::string name;
    std::int32_t exe = 0;       // REx: the game's executable
    std::int32_t library = 0;   // RDl: HScoreDll.dll / libHScoreDll.so
    std::int32_t settings = 0;  // RIn: HScoreDll.ini
};

// An empty list of releases knows no build: every result is flagged
// "unknown build" until the game's releases are configured.
struct GameRules {
    WeighingLimits limits;                 // the game's
    std::vector<WeighingLimits> modeLimits;  // mode 0, 1, ...: the game's with the mode's own keys
    std::vector<KnownRelease> releases;

    // The limits a result of `mode` is weighed against.
    const WeighingLimits& LimitsOf(std::int32_t mode) const {
        if (mode >= 0 && static_cast<std::size_t>(mode) < modeLimits.size()) return modeLimits[mode];
        return limits;
    }
};

}  // namespace hs::server
