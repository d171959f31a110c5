/*
 * Checks a string map whose keys ignore ASCII letter case: lookups with a fallback, replacement of
 * values, and the spelling under which a key is kept. It also pins how long a returned pointer
 * stays usable. The last test joins the map to the settings parser, which hands each entry it
 * reads to StoreConfigEntry with the map as its context.
 */
#include <gtest/gtest.h>

#include <string>

#include "frame/config_map.h"
#include "frame/settings_parser.h"

namespace hs {
namespace {

TEST(ConfigMapTest, GetGivesTheValueOrTheFallback) {
    ConfigMap map;
    const char fallback[] = "fallback";
    // EXPECT_EQ on two char pointers compares addresses, so the caller's own fallback pointer must
    // come back, not a copy of its text.
    EXPECT_EQ(map.Get("GlbCfgPath", fallback), fallback);
    EXPECT_EQ(map.Get("GlbCfgPath", nullptr), nullptr);
    map.Set("GlbCfgPath", "Software\\Portal");
    map.Set("Empty", "");
    EXPECT_STREQ(map.Get("GlbCfgPath", nullptr), "Software\\Portal");
    // An empty value counts as present: it gives "" and not the fallback.
    EXPECT_STREQ(map.Get("Empty", nullptr), "");
    // Neither a prefix of a stored key nor a longer key may match.
    EXPECT_EQ(map.Get("GlbCfgPat", nullptr), nullptr);
    EXPECT_EQ(map.Get("GlbCfgPathX", nullptr), nullptr);
    EXPECT_EQ(map.Size(), 2u);
}

TEST(ConfigMapTest, KeysDifferingInLetterCaseAreOneKey) {
    ConfigMap map;
    map.Set("GlbGPlayerHomeUrl", "first");
    map.Set("GLBGPLAYERHOMEURL", "second");
    map.Set("glbgplayerhomeurl", "third");
    EXPECT_EQ(map.Size(), 1u);
    // The last value wins, while the key keeps the spelling of the first Set.
    EXPECT_STREQ(map.Get("gLbGpLaYeRhOmEuRl", nullptr), "third");
    EXPECT_STREQ(map.StoredKey("glbgplayerhomeurl"), "GlbGPlayerHomeUrl");
}

// Only A to Z fold: bytes that differ from each other by the same 0x20
// but are not letters stay distinct, and so do letters beyond ASCII.
TEST(ConfigMapTest, FoldsOnlyAsciiLetters) {
    // In the last pair the keys differ only by a trailing space, which counts as part of the key.
    const char* const pairs[][2] = {
        {"a[", "a{"}, {"a\\", "a|"}, {"a]", "a}"}, {"a^", "a~"}, {"a@", "a`"},
        {"a\x7F", "a_"}, {"\xC9t\xC9", "\xE9t\xE9"}, {"key ", "key"},
    };
    for (const auto& pair : pairs) {
        ConfigMap map;
        map.Set(pair[0], "0");
        map.Set(pair[1], "1");
        EXPECT_EQ(map.Size(), 2u) << pair[0] << " / " << pair[1];
        EXPECT_STREQ(map.Get(pair[0], nullptr), "0");
        EXPECT_STREQ(map.Get(pair[1], nullptr), "1");
    }
}

TEST(ConfigMapTest, ManyKeysInMixedCaseAreAllFound) {
    ConfigMap map;
    for (int i = 0; i < 500; ++i) {
        // 7919 shares no factor with 1000, so the 500 numbers are all different: i = 1 gives 919,
        // i = 2 gives 838.
        std::string key = "Key_" + std::to_string(i * 7919 % 1000);
        // Odd entries are stored as "KEy_...", even ones as "Key_...", and both are looked up
        // below as "KEY_...".
        if (i % 2) key[1] = 'E';
        map.Set(key.c_str(), std::to_string(i).c_str());
    }
    EXPECT_EQ(map.Size(), 500u);
    for (int i = 0; i < 500; ++i) {
        const std::string key = "KEY_" + std::to_string(i * 7919 % 1000);
        EXPECT_STREQ(map.Get(key.c_str(), nullptr), std::to_string(i).c_str()) << key;
    }
}

TEST(ConfigMapTest, ReturnedTextStaysValidWhileOtherEntriesChange) {
    ConfigMap map;
    map.Set("GlbCfgPath", "Software\\Portal");
    const char* value = map.Get("GlbCfgPath", nullptr);
    for (int i = 0; i < 1000; ++i) map.Set(("Other" + std::to_string(i)).c_str(), "x");
    map.Set("Other7", "replaced with a much longer value than before");
    // The address itself must be unchanged, so growth of the map may not move text already handed
    // out.
    EXPECT_EQ(map.Get("glbcfgpath", nullptr), value);
    EXPECT_STREQ(value, "Software\\Portal");
}

TEST(ConfigMapTest, StoreConfigEntryFillsTheMapFromTheReader) {
    const std::string text =
        "; global configuration\r\n"
        "GlbCfgPath = SOFTWARE\\\\Portal\\\\GamePlayer\r\n"
        "GlbGPlayerHomeUrl=\"https://first.example\"\r\n"
        "glbgplayerhomeurl = https://second.example ; kept\r\n"
        "GLBCFGPATH=\r\n"
        "[Fonts]\r\n"
        "GlbDlgFont=Tahoma\r\n";
    ConfigMap map;
    ParseSettingsText(text.data(), static_cast<std::uint32_t>(text.size()), StoreConfigEntry, &map);
    // Three keys remain from five assignments, since two only replace earlier values. The comment
    // line and the [Fonts] heading add no entry, and the heading does not become part of
    // GlbDlgFont's key.
    EXPECT_EQ(map.Size(), 3u);
    EXPECT_STREQ(map.Get("GlbCfgPath", nullptr), "");
    EXPECT_STREQ(map.StoredKey("GLBCFGPATH"), "GlbCfgPath");
    // In an unquoted value a semicolon after the start belongs to the text and opens no comment.
    EXPECT_STREQ(map.Get("GlbGPlayerHomeUrl", nullptr), "https://second.example ; kept");
    EXPECT_STREQ(map.StoredKey("GLBGPLAYERHOMEURL"), "GlbGPlayerHomeUrl");
    EXPECT_STREQ(map.Get("glbdlgfont", nullptr), "Tahoma");
}

}  // namespace
}  // namespace hs
