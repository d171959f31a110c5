#include "report/reader/utf8_text.h"

#include <gtest/gtest.h>

#include <string>

namespace hs::reader {
namespace {

TEST(Utf8TextTest, OnlyWellFormedUtf8IsValid) {
    const struct {
        std::string text;
        bool valid;
    } cases[] = {
        {"", true},
        {"plain", true},
        {"Zo\xC3\xAB \xE2\x82\xAC \xF0\x9F\x98\x80", true},
        {"\xF4\x8F\xBF\xBF", true},        // U+10FFFF
        {"\xED\x9F\xBF", true},            // U+D7FF
        {"\xED\xA0\x80", false},           // a surrogate, as the XML parser writes &#xD800;
        {"\xF4\x90\x80\x80", false},       // past U+10FFFF
        {"\xC0\x80", false},               // overlong
        {"\xE0\x80\xAF", false},           // overlong
        {"\xF0\x80\x80\xAF", false},       // overlong
        {"\xE9", false},                   // windows-1252 left unconverted
        {"\xE2\x82", false},               // cut
        {"\x80", false},                   // a lone continuation
    };
    for (const auto& c : cases) EXPECT_EQ(IsValidUtf8(c.text), c.valid) << c.text;
}

TEST(Utf8TextTest, ShownTextCutsAtACharacterAndBlanksControls) {
    EXPECT_EQ(ShownText("a\nb\tc"), "a b c");
    EXPECT_EQ(ShownText("abcdef", 6), "abcdef");
    EXPECT_EQ(ShownText("abcdef", 4), "abcd...");
    // Four bytes would cut the euro sign: the cut comes before it.
    const std::string cut = ShownText("ab\xE2\x82\xAC" "cd", 4);
    EXPECT_EQ(cut, "ab...");
    EXPECT_TRUE(IsValidUtf8(cut));
}

}  // namespace
}  // namespace hs::reader
