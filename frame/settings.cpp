#include "frame/settings.h"

#include <cstring>

#include "frame/config_map.h"
#include "frame/diagnostics.h"
#include "frame/error_box.h"
#include "frame/file_bytes.h"
#include "frame/library_module.h"
#include "frame/path_component.h"
#include "frame/resource_store.h"
#include "frame/settings_parser.h"
#include "frame/text_copy.h"
#include "platform/platform.h"

namespace hs {

namespace {

constexpr const char* kSettingsFileName = "HScoreDll.ini";
constexpr const char* kGlobalConfigName = "GlobalConfig.ini";
constexpr const char* kLevelKeyPrefix = "HScoreLvl";

char FoldAscii(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

bool EqualsIgnoringCase(const char* a, const char* b) {
    for (; *a && *b; ++a, ++b)
        if (FoldAscii(*a) != FoldAscii(*b)) return false;
    return *a == *b;
}

bool StartsWithIgnoringCase(const char* text, const char* prefix) {
    for (; *prefix; ++text, ++prefix)
        if (!*text || FoldAscii(*text) != FoldAscii(*prefix)) return false;
    return true;
}

bool IsSpace(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

// Reads a decimal integer as the C library's atoi does: leading white space,
// an optional sign, then digits up to the first other character; 0 when no
// digit follows. Overflow wraps in 32 bits.
std::int32_t ReadDecimal(const char* text) {
    while (IsSpace(*text)) ++text;
    bool negative = *text == '-';
    if (*text == '-' || *text == '+') ++text;
    std::uint32_t value = 0;
    for (; *text >= '0' && *text <= '9'; ++text) value = value * 10u + std::uint32_t(*text - '0');
    return static_cast<std::int32_t>(negative ? 0u - value : value);
}

constexpr const char* kSettingsWhat = "the settings file";

// Finds the settings file in the current folder, then beside the library,
// each time in any letter case; `found` (kMaxPath bytes) is its path. A file
// missing from the current folder is no failure: it is usually beside the
// library.
bool ReadSettingsFile(FileBytes& file, char* found) {
    if (FindVerifiedFile(file, kSettingsFileName, kMaxSettingsFileSize, kSettingsWhat, found) ==
        FoundFile::Verified)
        return true;
    const char* folder = ModuleFolder();
    if (!*folder) {  // the library's own path is unknown
        ReportFailure("no settings file in the current folder, and the library's own folder is unknown",
                      kSettingsFileName);
        return false;
    }
    char path[kMaxPath];
    std::size_t folderLength = std::strlen(folder);
    std::size_t nameLength = std::strlen(kSettingsFileName);
    if (folderLength + 1 + nameLength + 1 > sizeof path) {
        ReportFailure("no settings file in the current folder, and the library's folder is too long", folder);
        return false;
    }
    std::memcpy(path, folder, folderLength);
    path[folderLength] = kPathSeparator;
    std::memcpy(path + folderLength + 1, kSettingsFileName, nameLength + 1);
    const FoundFile beside = FindVerifiedFile(file, path, kMaxSettingsFileSize, kSettingsWhat, found);
    if (beside == FoundFile::Missing)
        ReportFailure("no settings file in the current folder nor beside the library", path);
    return beside == FoundFile::Verified;
}

bool LoadGlobalConfig(HScoreSettings& s) {
    ResourceBlock block;
    if (!ConfigResources().Load(block, kGlobalConfigName)) return false;
    ParseSettingsText(block.Data(), block.Size(), StoreConfigEntry, &GlobalConfig());
    block.Release();
    CopyText(s.GlbGPlayerHomeUrl, sizeof s.GlbGPlayerHomeUrl,
             GlobalConfig().Get("GlbGPlayerHomeUrl", ""));
    return true;
}

// Reads a value as text into `field`; leaves the field empty when the value
// is absent or does not fit with its terminator.
void ReadTextValue(KeyHandle key, const char* name, char* field, std::uint32_t fieldSize) {
    std::uint32_t size = fieldSize;
    bool fits = Sys().QueryValue(key, name, nullptr, field, &size) &&
                (size < fieldSize || field[fieldSize - 1] == '\0');
    if (!fits)
        std::memset(field, 0, fieldSize);
    else if (size < fieldSize)
        field[size] = '\0';
}

void ReadGameCenterValues(HScoreSettings& s) {
    const char* path = GlobalConfig().Get("GlbCfgPath", nullptr);
    if (!path) return;
    KeyHandle key = Sys().OpenMachineKey(path);
    if (!key) {
        // Usual outside the portal's game center, and told all the same:
        // the pages' links then carry no DMark.
        ReportSystemFailure("cannot open the game center's key, DMark and GPortal are empty", path);
        return;
    }
    ReadTextValue(key, "DMark", s.DMark, sizeof s.DMark);
    ReadTextValue(key, "GPortal", s.GPortal, sizeof s.GPortal);
    Sys().CloseKey(key);
}

// Makes <data folder>/Zenthari/HScoreDll/<game> in `folder` (kMaxPath
// bytes); false when the path does not fit or, below the machine-wide data
// folder, when this user may not keep its files there.
bool MakeStorageFolder(AppDataFolder which, const char* game, char* folder) {
    const bool machineWide = which == AppDataFolder::MachineWide;
    if (!Sys().GetAppDataFolder(which, folder)) {
        ReportSystemFailure(machineWide ? "no machine-wide data folder for the score files"
                                        : "no data folder of the user's own for the score files",
                            nullptr);
        return false;
    }
    for (const char* level : {"Zenthari", "HScoreDll", game}) {
        if (!Sys().AppendPath(folder, level)) {
            ReportFailure("the storage folder's path is too long", folder);
            return false;
        }
        Sys().CreateFolder(folder);
    }
    if (!machineWide || Sys().MayKeepFilesIn(folder)) return true;
    ReportFailure("this user may not keep files in the machine-wide storage folder, the user's own serves instead",
                  folder);
    return false;
}

// The machine-wide storage folder, else the per-user one; none when neither
// can be had (the files are then never written).
void CreateStorageFolder(HScoreSettings& s) {
    // The game's name is one level, whatever it holds: no settings value
    // places files outside the data folder.
    char game[sizeof s.GName];
    ToPathComponent(s.GName, game, sizeof game);
    char folder[kMaxPath] = {};
    if (!MakeStorageFolder(AppDataFolder::MachineWide, game, folder) &&
        !MakeStorageFolder(AppDataFolder::PerUser, game, folder)) {
        ReportFailure("no storage folder: the scores and saved games are not kept", nullptr);
        return;
    }
    CopyText(s.StorageFolder, sizeof s.StorageFolder, folder);
}

}  // namespace

HScoreSettings& Settings() {
    static HScoreSettings settings{};
    return settings;
}

void ApplySettingsEntry(const char* key, const char* value, void*) {
    HScoreSettings& s = Settings();
    if (EqualsIgnoringCase(key, "HScoreUrl")) {
        CopyText(s.HScoreUrl, sizeof s.HScoreUrl, value);
    } else if (EqualsIgnoringCase(key, "HScorePostUrl")) {
        CopyText(s.HScorePostUrl, sizeof s.HScorePostUrl, value);
    } else if (EqualsIgnoringCase(key, "GName")) {
        CopyText(s.GName, sizeof s.GName, value);
    } else if (EqualsIgnoringCase(key, "GameVer")) {
        CopyText(s.GameVer, sizeof s.GameVer, value);
    } else if (EqualsIgnoringCase(key, "HScoreVer")) {
        s.HScoreVer = ReadDecimal(value);
    } else if (StartsWithIgnoringCase(key, kLevelKeyPrefix)) {
        std::uint32_t n = static_cast<std::uint32_t>(ReadDecimal(key + std::strlen(kLevelKeyPrefix)));
        if (n > 9) n = 9;
        CopyText(s.HScoreLvl[n], sizeof s.HScoreLvl[n], value);
    } else if (EqualsIgnoringCase(key, "SendDisable")) {
        s.SendDisable = value[0] == '1';
    }
}

namespace {
// The error box that the first export shows: nullptr when none is owed.
const char* g_owedBox = nullptr;
}  // namespace

void ReadSettings() {
    HScoreSettings& s = Settings();
    std::memset(&s, 0, sizeof s);
    g_owedBox = nullptr;

    FileBytes file;
    char found[kMaxPath];
    bool ok;
    if (ReadSettingsFile(file, found)) {
        CopyText(s.GameVer, sizeof s.GameVer, "0");
        ParseSettingsText(file.Data(), file.Size(), ApplySettingsEntry, nullptr);
        ok = s.HScoreUrl[0] != '\0' && s.HScorePostUrl[0] != '\0';
        if (!s.HScoreUrl[0])
            ReportFailure("the settings file gives no HScoreUrl: no page is shown", found);
        if (!s.HScorePostUrl[0])
            ReportFailure("the settings file gives no HScorePostUrl: no page is shown", found);
    } else {
        g_owedBox = kMissingSettingsMessage;
        ok = false;
    }
    if (ok && !LoadGlobalConfig(s)) {
        g_owedBox = kMissingGlobalConfigMessage;
        ok = false;
    }
    s.SettingsOk = ok;
}

void CompleteSettings() {
    HScoreSettings& s = Settings();
    if (const char* box = g_owedBox) {
        g_owedBox = nullptr;
        ShowErrorBox(box);
    }
    if (s.SettingsOk) {
        ReadGameCenterValues(s);
        CreateStorageFolder(s);
    }
}

}  // namespace hs
