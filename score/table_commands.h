// What the table exports do: building and closing the table, clearing and
// renaming slots, and ranking the finished game. Each combines the table
// with the score file, the current game and the activity monitor.
#pragma once

#include <cstdint>

namespace hs {

// KRHScoreInit: builds the table (0 counts as 1), takes the user name as
// LastName, loads the score file and starts the activity monitor.
void InitTable(std::uint32_t hscoreNumb, std::uint32_t complNumb, const char* defaultName);
// The other commands change the score file as ChangeScoreFile does: on the
// table as another process may have stored it meanwhile.
// KRHScoreFInit: stops the activity monitor and saves the score file.
bool FinishTable();
// KRHScoreClear: resets every slot to `defaultName` and saves.
bool ClearTable(const char* defaultName);
// KRHScoreNameSet: renames the result the host saw at that rank, makes the
// name the LastName and saves. Where another process's results moved it,
// the name goes where it now stands; where they pushed it out of the table,
// no slot is renamed. False, with nothing changed, when there is no such
// slot. A null name is never read; it counts as the empty text.
bool RenameSlot(std::uint32_t rank, const char* name, std::uint32_t mode);
// KRHScoreGameEndOk: credits the active time, ranks the current game, saves
// (ignoring the result) and resets the current game. The rank reached, in
// the table as stored with the other processes' results, or -1.
std::int32_t EndGame();

}  // namespace hs
