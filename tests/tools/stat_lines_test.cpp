#include "report/reader/stat_lines.h"

#include <gtest/gtest.h>

#include <string>

namespace hs::reader {
namespace {

TEST(StatLinesTest, ReadsTheLinesTheLibraryWrites) {
    std::string problem;
    const auto pairs = ParseHistogram("-50:1;\n10:4;\n100:2;\n", &problem);
    ASSERT_TRUE(pairs) << problem;
    ASSERT_EQ(pairs->size(), 3u);
    EXPECT_EQ((*pairs)[0].key, -50);
    EXPECT_EQ((*pairs)[1].count, 4);
    EXPECT_EQ((*pairs)[2].key, 100);
    EXPECT_TRUE(ParseHistogram("", &problem)->empty());
    EXPECT_EQ(ParseHistogram("-2147483648:2147483647;\n", &problem)->at(0).key, INT32_MIN);

    const auto lives = ParseLivesLog("0:3:0;\n42949672:2:-7;\n", &problem);
    ASSERT_TRUE(lives) << problem;
    ASSERT_EQ(lives->size(), 2u);
    EXPECT_EQ((*lives)[1].time, 42949672);
    EXPECT_EQ((*lives)[1].lives, 2);
    EXPECT_EQ((*lives)[1].score, -7);

    const auto levels = ParseLevelLog("2:0:3:0;\n3:700:2:1750;\n", &problem);
    ASSERT_TRUE(levels) << problem;
    ASSERT_EQ(levels->size(), 2u);
    EXPECT_EQ((*levels)[1].level, 3);
    EXPECT_EQ((*levels)[1].time, 700);
    EXPECT_EQ((*levels)[1].lives, 2);
    EXPECT_EQ((*levels)[1].score, 1750);
}

TEST(StatLinesTest, RefusesLinesOfAnotherFormNamingTheLine) {
    const struct {
        const char* text;
        const char* words;
    } histograms[] = {
        {"1:2;", "line 1 \"1:2;\" is not key:count;"},  // no line end
        {"1:2\n", "line 1"},
        {"1:2;\r\n", "line 1"},
        {"1:1;\n1;\n", "line 2 \"1\" is not key:count;"},
        {"1:1;\n1:2:3;\n", "line 2"},
        {"a:1;\n", "line 1"},
        {"+1:1;\n", "line 1"},
        {":1;\n", "line 1"},
        {"1: 1;\n", "line 1"},
        {"2147483648:1;\n", "line 1"},
        {";\n", "line 1"},
    };
    for (const auto& c : histograms) {
        std::string problem;
        EXPECT_FALSE(ParseHistogram(c.text, &problem)) << c.text;
        EXPECT_NE(problem.find(c.words), std::string::npos) << c.text << ": " << problem;
    }
    std::string problem;
    EXPECT_FALSE(ParseLivesLog("0:3;\n", &problem));
    EXPECT_NE(problem.find("is not time:lives:score;"), std::string::npos) << problem;
    EXPECT_FALSE(ParseLevelLog("2:0:3:0:9;\n", &problem));
    EXPECT_NE(problem.find("is not level:time:lives:score;"), std::string::npos) << problem;
}

}  // namespace
}  // namespace hs::reader
