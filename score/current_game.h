// The game in progress: one module-wide entry that the current-game exports,
// the activity monitor and the save and load of games act on.
#pragma once

#include <cstdint>

#include "score/hscore_entry.h"

namespace hs {

// The module-wide current game, all zero when the library is loaded.
HScoreEntry& CurrentGame();

// Starts a new current game (KRHScoreGameNew3): clamps the mode to the
// table's rows, restarts the active-time clock, checksums the host's files
// and the game id, resets the entry and sets the initial lives.
void StartNewGame(const char* gameId, std::int32_t lives, std::uint32_t mode);

}  // namespace hs
