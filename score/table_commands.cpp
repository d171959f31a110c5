#include "score/table_commands.h"

#include "frame/text_copy.h"
#include "platform/platform.h"
#include "score/activity_monitor.h"
#include "score/current_game.h"
#include "score/hscore_table.h"
#include "score/rank_entry.h"
#include "score/score_file.h"

namespace hs {

void InitTable(std::uint32_t hscoreNumb, std::uint32_t complNumb, const char* defaultName) {
    HScoreTable& table = Table();
    table.Build(hscoreNumb, complNumb, defaultName);
    char user[kEntryTextSize] = {};
    if (Sys().UserName(user, sizeof user)) table.SetLastName(user);
    LoadScoreFile();
    StartActivityMonitor();
}

bool FinishTable() {
    StopActivityMonitor();
    return SaveScoreFile();
}

bool ClearTable(const char* defaultName) {
    Table().ResetSlots(defaultName);
    return SaveScoreFile();
}

bool RenameSlot(std::uint32_t rank, const char* name, std::uint32_t mode) {
    HScoreTable& table = Table();
    HScoreEntry* slot = table.Slot(mode, rank);
    if (!slot) return false;
    CopyField(slot->Fixed.Name, kEntryTextSize, name);
    table.SetLastName(name);
    table.SyncNameTexts();
    return SaveScoreFile();
}

std::int32_t EndGame() {
    CreditActiveTime();
    HScoreEntry& game = CurrentGame();
    const std::int32_t rank = RankEntry(Table(), game);
    SaveScoreFile();
    ResetEntry(game, nullptr, 0, 0, 0, 0, 0, nullptr);
    return rank;
}

}  // namespace hs
