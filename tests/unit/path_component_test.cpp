/*
 * Checks that ToPathComponent turns a text into one path part that cannot name another folder, and
 * cuts it to the buffer.
 */
#include <gtest/gtest.h>

#include <string>

#include "frame/path_component.h"

namespace hs {
namespace {

// Names of nothing but dots and spaces lose each character to an underscore; "..a" has a letter
// and stays.
TEST(PathComponentTest, SeparatorsAndDotPartsBecomeUnderscores) {
    const struct {
        const char* text;
        const char* part;
    } cases[] = {
        {"Star Miner", "Star Miner"},
        {"", ""},
        {"../../Escape", ".._.._Escape"},
        {"/etc", "_etc"},
        {"a\\b", "a_b"},
        {"..", "__"},
        {".", "_"},
        {"...", "___"},
        {". .", "___"},
        {"..a", "..a"},
        {"Game v1.2", "Game v1.2"},
        {"C:x", "C:x"},  // a drive only on Windows
    };
    for (const auto& c : cases) {
        char out[128];
        ToPathComponent(c.text, out, sizeof out);
        EXPECT_STREQ(out, c.part) << c.text;
    }
}

TEST(PathComponentTest, ALongTextIsCutToTheBuffer) {
    // Room for seven characters and the null.
    char out[8];
    ToPathComponent("abc/defghijk", out, sizeof out);
    EXPECT_STREQ(out, "abc_def");
}

}  // namespace
}  // namespace hs
