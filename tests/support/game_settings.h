// The settings of a loaded library for a test, a fuzz target or a benchmark
// that starts no library: what a settings file would have given. Fields left
// null keep what the settings hold.
#pragma once

#include "frame/settings.h"
#include "frame/text_copy.h"

namespace hs::test {

struct GameSettings {
    const char* gameName = "demo";
    const char* distributorMark = "mark7";
    const char* listUrl = "/hs/list";
    const char* postUrl = "/hs/post";
    const char* homeUrl = "https://home.example";
    const char* gameVersion = nullptr;
    const char* portal = nullptr;
    const char* storageFolder = nullptr;
    int scoreVersion = 0;  // 0: unchanged
};

// Writes `game` into Settings(), marked loaded and with sending allowed.
inline void UseGameSettings(const GameSettings& game) {
    HScoreSettings& s = Settings();
    auto copy = [](char* field, std::size_t size, const char* value) {
        if (value) CopyText(field, size, value);
    };
    copy(s.GName, sizeof s.GName, game.gameName);
    copy(s.DMark, sizeof s.DMark, game.distributorMark);
    copy(s.HScoreUrl, sizeof s.HScoreUrl, game.listUrl);
    copy(s.HScorePostUrl, sizeof s.HScorePostUrl, game.postUrl);
    copy(s.GlbGPlayerHomeUrl, sizeof s.GlbGPlayerHomeUrl, game.homeUrl);
    copy(s.GameVer, sizeof s.GameVer, game.gameVersion);
    copy(s.GPortal, sizeof s.GPortal, game.portal);
    copy(s.StorageFolder, sizeof s.StorageFolder, game.storageFolder);
    if (game.scoreVersion) s.HScoreVer = game.scoreVersion;
    s.SettingsOk = true;
    s.SendDisable = false;
}

}  // namespace hs::test
