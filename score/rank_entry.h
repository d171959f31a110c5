// Ranking a finished game into the high-score table.
#pragma once

#include <cstdint>

#include "score/hscore_entry.h"
#include "score/hscore_table.h"

namespace hs {

// Enters `game` into the row of its Mode. Counting from the last rank
// upward, every slot whose score is less than or equal to the game's (both
// taken as unsigned 32-bit numbers) moves down one rank, the old last rank
// is dropped, and the game takes the best rank so freed, stamped with the
// table's LastName, the current UTC time and, once, a processor clock
// figure. Returns that rank, or -1 when the game does not enter (a lower
// score than the last rank, or a mode that names no row). Among equal
// scores the newest ranks best; negative scores rank above all others.
std::int32_t RankEntry(HScoreTable& table, const HScoreEntry& game);
// The same with the processor clock figure given (measuring it takes 750 ms,
// which a caller may rather spend before it takes a lock).
std::int32_t RankEntry(HScoreTable& table, const HScoreEntry& game, std::uint32_t processorMhz);

// Whether RankEntry would give `game` a rank in `table`.
bool EntersTable(const HScoreTable& table, const HScoreEntry& game);

}  // namespace hs
