// Saved-game files: one CurrentGame each, so that a game can be interrupted
// and resumed.
//   0   16    SaveFileHeader, magic "ST13"
//   16  rest  the entry image of the game
// The file of a save name N is "HScoreDll_<SanitiseSaveName(N)>.sav", or
// "HScoreDll_null.sav" when N is null or empty.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/platform.h"

namespace hs {

// Longest file-name part SanitiseSaveName produces.
constexpr std::size_t kMaxSaveNameLength = kMaxPath - 1;
// Size of a buffer that holds any saved-game file name with its terminator.
constexpr std::size_t kGameFileNameSize = sizeof "HScoreDll_" - 1 + kMaxSaveNameLength +
                                          sizeof ".sav";

// The file-name part of a save name: its first kMaxSaveNameLength characters
// (up to its first zero byte), with every character other than an ASCII
// letter or digit replaced by '_'. `out` holds kMaxPath bytes.
void SanitiseSaveName(const char* name, char* out);

// The saved-game file name for a save name (null or empty allowed) into
// `out` of kGameFileNameSize bytes.
void GameFileName(const char* saveName, char* out);

// Writes CurrentGame to the file `fileName` in the storage folder, replacing
// an older one only once the new file is complete on the disk. False, with
// an older file unchanged, when any step fails (a path longer than the
// system allows among them, and a file larger than kMaxGameFileSize).
bool SaveGameFile(const char* fileName);

// Replaces CurrentGame by the game stored in `fileName` (storage folder,
// then current folder). False, with CurrentGame unchanged, when there is no
// acceptable file (one larger than kMaxGameFileSize is not read at all) or
// its image does not end exactly at the file's end.
bool LoadGameFile(const char* fileName);

// KRHScoreGameSave: credits the active time, then saves under `saveName`.
bool SaveCurrentGame(const char* saveName);

// KRHScoreGameLoad: restarts the active-time clock and loads the game saved
// under `saveName`; when that fails, resets CurrentGame to a fresh game in
// `mode` (not clamped), with no game id and zero checksums.
bool LoadCurrentGame(std::uint32_t mode, const char* saveName);

}  // namespace hs
