// The module-wide settings record, filled once at process attach.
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

// The record; read-only outside LoadSettings.
HScoreSettings& Settings();

// Fills the record from the settings file, the embedded configuration and
// the registry, and creates the storage folder. Returns SettingsOk.
bool LoadSettings();

// The settings-file entry handler (an EntryCallback; the context is unused).
void ApplySettingsEntry(const char* key, const char* value, void* context);

}  // namespace hs
