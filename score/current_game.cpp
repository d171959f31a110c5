#include "score/current_game.h"

#include <cstring>

#include "frame/checksum.h"
#include "frame/file_bytes.h"
#include "frame/library_module.h"
#include "frame/mapped_file.h"
#include "frame/settings.h"
#include "platform/platform.h"
#include "score/activity_monitor.h"
#include "score/hscore_table.h"

namespace hs {

namespace {

// The settings file, checksummed by its bare name (the current folder).
constexpr const char* kSettingsFileName = "HScoreDll.ini";

// The checksum of a whole file; 0 when the path is empty or the file cannot
// be mapped. Used for the host's executable and the library, which can be
// large and which no other user replaces under a running game.
std::uint32_t FileChecksum(const char* path) {
    if (!path || !*path) return 0;
    MappedFile file;
    if (!file.Open(path, MappedFile::ModeRead)) return 0;
    return ComputeChecksum(file.Data(), file.Size());
}

// The checksum of the settings file, found and read like the settings
// themselves (in any letter case; a file cut short meanwhile fails the read
// instead of faulting a mapping); 0 when it cannot be read within the
// settings' size limit.
std::uint32_t SettingsFileChecksum() {
    char found[kMaxPath];
    FileBytes file;
    if (Sys().FindFileName(kSettingsFileName, found, sizeof found) != NameMatch::Found ||
        !file.Read(found, kMaxSettingsFileSize))
        return 0;
    return ComputeChecksum(file.Data(), file.Size());
}

std::uint32_t TextChecksum(const char* text) {
    if (!text || !*text) return 0;
    return ComputeChecksum(text, static_cast<std::uint32_t>(std::strlen(text)));
}

// The mode if it names a row of the table, else the last row. A table
// without rows leaves the mode as it is.
std::uint32_t ClampMode(std::uint32_t mode) {
    const std::uint32_t rows = Table().ComplNumb;
    return mode < rows - 1u ? mode : rows - 1u;
}

}  // namespace

HScoreEntry& CurrentGame() {
    static HScoreEntry game;
    return game;
}

void StartNewGame(const char* gameId, std::int32_t lives, std::uint32_t mode) {
    mode = ClampMode(mode);
    ResetActivityTick();

    char executable[kMaxPath] = {};
    if (!Sys().ExecutablePath(executable, sizeof executable)) executable[0] = '\0';
    char library[kMaxPath] = {};
    if (!Sys().ModulePath(LibraryModule(), library, sizeof library)) library[0] = '\0';

    const std::uint32_t gameIdChecksum = TextChecksum(gameId);
    const std::uint32_t exeChecksum = FileChecksum(executable);
    const std::uint32_t iniChecksum = SettingsFileChecksum();
    const std::uint32_t libraryChecksum = FileChecksum(library);

    HScoreEntry& game = CurrentGame();
    ResetEntry(game, gameId, libraryChecksum, iniChecksum, exeChecksum, gameIdChecksum, mode,
               nullptr);
    SetLives(game, lives);
}

}  // namespace hs
