// The module-wide settings record, filled in two steps: the files at process
// attach (ReadSettings), the rest before the first export acts
// (CompleteSettings, through CompleteStartUp of frame/library_module.h).
#pragma once

#include <cstdint>

#include "platform/platform.h"

namespace hs {

struct HScoreSettings {
    char DMark[64];
    char GName[128];
    char GameVer[8];
    char GPortal[520];
    char GlbGPlayerHomeUrl[520];
    char HScoreUrl[520];
    char HScorePostUrl[520];
    char HScoreLvl[10][128];  // display name of game mode n; entry 9 for every mode above 9
    char StorageFolder[kMaxPath];
    std::int32_t HScoreVer;
    bool SettingsOk;
    bool SendDisable;
};

// The largest settings file read, 1 MiB: a few hundred short entries take
// a few KiB. A larger file is never read and counts as missing.
constexpr std::uint32_t kMaxSettingsFileSize = 1u << 20;

// The record; read-only outside ReadSettings and CompleteSettings.
HScoreSettings& Settings();

// The step of process attach, which runs while the system holds its loader
// lock: only files and the library's own resources are read. Fills the
// record from the settings file and the embedded configuration and sets
// SettingsOk; a missing file or configuration leaves the error box owed.
void ReadSettings();
// The step before the first export acts: shows the owed error box, if any;
// with SettingsOk, reads the game-center values from the key/value store and
// makes the storage folder. Everything that needs the user interface, the
// shell or the key/value store, or creates folders, runs here.
void CompleteSettings();

// The settings-file entry handler (an EntryCallback; the context is unused).
void ApplySettingsEntry(const char* key, const char* value, void* context);

}  // namespace hs
