#include "score/table_commands.h"

#include <cstring>

#include "frame/text_copy.h"
#include "platform/platform.h"
#include "score/activity_monitor.h"
#include "score/current_game.h"
#include "score/hscore_table.h"
#include "score/processor_clock.h"
#include "score/rank_entry.h"
#include "score/score_file_sharing.h"

namespace hs {

namespace {

// Whether two entries hold the same ranked result: every stored field but
// the name (which a rename changes) and the four pair counts (filled only
// when the entry is written). The time stamp of the ranking, the masked
// score and lives, the activity figures and the checksums of the game tell
// one result from any other.
bool SameResult(const FixedBlock& a, const FixedBlock& b) {
    FixedBlock x = a;
    FixedBlock y = b;
    for (FixedBlock* f : {&x, &y}) {
        std::memset(f->Name, 0, sizeof f->Name);
        f->ScoreStepsCount = f->StepIntervalsCount = f->StepRatesCount = f->RateDurationsCount = 0;
    }
    return std::memcmp(&x, &y, sizeof x) == 0;
}

// Where the result `seen` now stands in the row of `mode`: at `rank` when
// it is still there, else at the first rank that holds it; nullptr when it
// left the table.
HScoreEntry* FindResult(HScoreTable& table, std::uint32_t mode, std::uint32_t rank,
                        const FixedBlock& seen) {
    HScoreEntry* slot = table.Slot(mode, rank);
    if (slot && SameResult(slot->Fixed, seen)) return slot;
    for (std::uint32_t r = 0; r < table.HScoreNumb; ++r) {
        slot = table.Slot(mode, r);
        if (slot && SameResult(slot->Fixed, seen)) return slot;
    }
    return nullptr;
}

}  // namespace

void InitTable(std::uint32_t hscoreNumb, std::uint32_t complNumb, const char* defaultName) {
    HScoreTable& table = Table();
    table.Build(hscoreNumb, complNumb, defaultName);
    char user[kEntryTextSize] = {};
    if (Sys().UserName(user, sizeof user)) table.SetLastName(user);
    LoadSharedScoreFile();
    StartActivityMonitor();
}

bool FinishTable() {
    StopActivityMonitor();
    return ChangeScoreFile([] {});
}

bool ClearTable(const char* defaultName) {
    // Copied first: the text may be one of the table's own, which a reload
    // rewrites.
    char name[kEntryTextSize + 1] = {};
    CopyField(name, kEntryTextSize, defaultName);
    return ChangeScoreFile([&name] { Table().ResetSlots(name); });
}

bool RenameSlot(std::uint32_t rank, const char* name, std::uint32_t mode) {
    HScoreTable& table = Table();
    const HScoreEntry* slot = table.Slot(mode, rank);
    if (!slot) return false;
    // The result the host saw at that rank, and the name taken now: `name`
    // may be one of the table's own texts, which a reload rewrites.
    const FixedBlock seen = slot->Fixed;
    char newName[kEntryTextSize + 1] = {};
    CopyField(newName, kEntryTextSize, name);
    return ChangeScoreFile([&] {
        // A result that another process's ranks pushed out is not renamed.
        if (HScoreEntry* result = FindResult(table, mode, rank, seen))
            CopyField(result->Fixed.Name, kEntryTextSize, newName);
        table.SetLastName(newName);
        table.SyncNameTexts();
    });
}

std::int32_t EndGame() {
    CreditActiveTime();
    HScoreTable& table = Table();
    HScoreEntry& game = CurrentGame();
    // The processor clock takes 750 ms to measure: outside the lock, for a
    // result that enters the table as this process knows it. Where another
    // process's results changed that, it is measured under the lock.
    const bool measured = EntersTable(table, game);
    std::uint32_t mhz = measured ? EstimateProcessorMhz() : 0;
    std::int32_t rank = -1;
    ChangeScoreFile([&] {
        if (!measured && EntersTable(table, game)) mhz = EstimateProcessorMhz();
        rank = RankEntry(table, game, mhz);
    });
    ResetEntry(game, nullptr, 0, 0, 0, 0, 0, nullptr);
    return rank;
}

}  // namespace hs
