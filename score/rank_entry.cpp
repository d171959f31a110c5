/*
 * Inserts a finished game into its mode's row by walking up from the last rank and shifting each
 * slot it passes down by one. EntersTable makes the same test as the first step of that walk, so
 * the two-argument RankEntry pays for the slow clock measurement only when the game will be
 * ranked.
 */
#include "score/rank_entry.h"

#include "frame/text_copy.h"
#include "platform/platform.h"
#include "score/processor_clock.h"

namespace hs {

bool EntersTable(const HScoreTable& table, const HScoreEntry& game) {
    const std::uint32_t mode = game.Fixed.Mode;
    if (mode >= table.ComplNumb || !table.HasSlots()) return false;
    const HScoreEntry* last = table.Slot(mode, table.HScoreNumb - 1);
    return last && static_cast<std::uint32_t>(ReadScore(game)) >=
                       static_cast<std::uint32_t>(ReadScore(*last));
}

std::int32_t RankEntry(HScoreTable& table, const HScoreEntry& game) {
    return RankEntry(table, game, EntersTable(table, game) ? EstimateProcessorMhz() : 0);
}

std::int32_t RankEntry(HScoreTable& table, const HScoreEntry& game, std::uint32_t processorMhz) {
    const std::uint32_t mode = game.Fixed.Mode;
    const auto score = static_cast<std::uint32_t>(ReadScore(game));
    if (mode >= table.ComplNumb || !table.HasSlots()) return -1;

    std::int64_t result = -1;
    const std::uint32_t last = table.HScoreNumb - 1;
    for (std::int64_t p = last; p >= 0; --p) {
        const auto rank = static_cast<std::uint32_t>(p);
        HScoreEntry* slot = table.Slot(mode, rank);
        // The first higher score ends the walk, which relies on the row being in descending order.
        // In a row of 90, 70, 50, a game of 70 passes 50 and 70, stops at 90 and returns 1.
        if (!slot || score < static_cast<std::uint32_t>(ReadScore(*slot))) break;
        if (rank != last) CopyEntry(*table.Slot(mode, rank + 1), *slot);
        result = p;
        // The game is written at every step; if the walk goes on, the next step overwrites this
        // copy with the slot above it, so only the last one remains.
        CopyEntry(*slot, game);
        WriteScoreRecorded(*slot, static_cast<std::int32_t>(score));
        CopyField(slot->Fixed.Name, kEntryTextSize, table.LastName);
        slot->Fixed.TimeStamp = Sys().CurrentTimeUtc();
    }
    if (result >= 0)
        table.Slot(mode, static_cast<std::uint32_t>(result))->Fixed.ProcessorMhz = processorMhz;
    table.SyncNameTexts();
    return static_cast<std::int32_t>(result);
}

}  // namespace hs
