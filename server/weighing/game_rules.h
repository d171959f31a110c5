// What the server weighs a game's scores against, from the game's entry in
// the configuration: the limits of plausible play and the known releases.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace hs::server {

// Limits of plausible play, per game ([games.weighing]). A maximum of 0 or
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
};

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
    WeighingLimits limits;
    std::vector<KnownRelease> releases;
};

}  // namespace hs::server
