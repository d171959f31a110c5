/*
 * Fills score tables on a fake platform and checks the report text made from them. A test sizes
 * the table with BuildTable, fills slots directly or through the entry operations, setting
 * fake.tick before the log appends whose times matter, and then calls Report(). The result is
 * compared whole or cut up with test::Between. Table and Settings() are shared state that a test
 * may change between two reports, the second showing the change.
 */
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "frame/resource_store.h"
#include "report/score_report.h"
#include "report_fixture.h"
#include "score/hscore_entry.h"

namespace hs {
namespace {

using ScoreReportTest = test::ReportTest;

// The last line gets its CRLF too: {"a", "b"} gives "a\r\nb\r\n". A bare \n inside a literal stays
// bare, as in the rows of the statistics fields.
std::string Lines(std::initializer_list<const char*> lines) {
    std::string out;
    for (const char* line : lines) out += std::string(line) + "\r\n";
    return out;
}

TEST_F(ScoreReportTest, TheTemplateIsThirtyCrLfLinesWithTheSectionPlaceholdersAlone) {
    ResourceBlock block;
    ASSERT_TRUE(LoadVerifiedResource(block, kReportTemplateName));
    const std::string text(reinterpret_cast<const char*>(block.Data()), block.Size());
    EXPECT_EQ(text.substr(0, 23), "<?xml version=\"1.0\"?>\r\n");
    std::size_t lines = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        // The i > 0 test comes first, so a line feed at index 0 fails the check without an index
        // below zero.
        if (text[i] == '\n') {
            ++lines;
            EXPECT_TRUE(i > 0 && text[i - 1] == '\r') << "line " << lines;
        }
    }
    EXPECT_EQ(lines, 30u);
    EXPECT_EQ(text.back(), '\n');
    // Each placeholder fills its line alone. The repeated part runs from the CRLF after the first
    // to just before the second, which puts an empty line ahead of each <Score> and, after the
    // last section, ahead of </Data>.
    EXPECT_NE(text.find("\r\n%XML_SCORE_LABEL%\r\n  <Score>\r\n"), std::string::npos);
    EXPECT_NE(text.find("\r\n  </Score>\r\n%XML_SCORE_CYCLE%\r\n</Data>\r\n"), std::string::npos);
}

// Two modes of three ranks; results in (0, 0) and (1, 0).
class SmallTableReportTest : public ScoreReportTest {
protected:
    void SetUp() override {
        ScoreReportTest::SetUp();
        CopyText(Settings().GameVer, sizeof Settings().GameVer, "1.2&b");
        // BuildTable takes ranks before modes, whereas Slot takes the mode first: Slot(1, 0) is
        // rank 0 of mode 1.
        BuildTable(3, 2);

        HScoreEntry& first = Slot(0, 0);
        CopyField(first.Fixed.Name, kEntryTextSize, "Ann & 'Bo'");
        CopyField(first.Fixed.GameId, kEntryTextSize, "game<1>");
        // Reported in whole tenths of a second, remainder dropped: 990 / 100 gives 9, and the
        // second slot's 99 gives 0.
        first.Fixed.ActiveTimeMs = 990;
        first.Fixed.MouseClicks = 7;
        first.Fixed.KeyCount = 0x80000000u;  // an unsigned counter prints signed
        first.Fixed.MouseTravel = 12345;
        first.Fixed.ProcessorMhz = 2999;
        // Reported as 07:03:05:14:07:09: the year keeps two digits, and the third value, 1, and
        // the last, 123, are left out.
        first.Fixed.TimeStamp = {2007, 3, 1, 5, 14, 7, 9, 123};
        first.Fixed.GameIdChecksum = 0xFFFFFFFFu;
        first.Fixed.LibraryChecksum = 1;
        first.Fixed.ExeChecksum = 2;
        first.Fixed.IniChecksum = 3;
        // Listed out of order here, yet reported by ascending signed key: -50, 10, 100.
        first.ScoreSteps = {{100, 2}, {-50, 1}, {10, 4}};
        first.StepIntervals = {{0, 3}};
        first.RateDurations = {{5, 5}};  // kept, never reported
        // The logs, made by the entry's own operations at ticks T, T + 250
        // and T + 999.
        fake.tick = 5000;
        // A lives record prints as time:lives:score with the lives from its argument; a level
        // record prints as level:time:lives:score with the lives last set by WriteLives. This
        // first group therefore yields 0:3:0 and 1:0:3:0.
        WriteScore(first, 0);
        WriteLives(first, 3);
        AppendLivesRecord(first, 3);
        AppendLevelRecord(first, 1);
        fake.tick = 5250;
        WriteScore(first, 10);
        AppendLivesRecord(first, 2);
        fake.tick = 5999;
        WriteScore(first, 20);
        WriteLives(first, 1);
        AppendLivesRecord(first, 1);
        AppendLevelRecord(first, 2);
        // Follows the last record, so <Points> shows 1500 while the logs keep the scores of their
        // own moments.
        WriteScore(first, 1500);

        HScoreEntry& second = Slot(1, 0);
        CopyField(second.Fixed.Name, kEntryTextSize, "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdef");
        CopyField(second.Fixed.GameId, kEntryTextSize, "other");
        second.Fixed.ActiveTimeMs = 99;  // 'c' in the byte after the full name field
        // Writing a score makes the slot count as a result, even a negative one; the four slots
        // without a score get no section.
        WriteScore(second, -7);
    }
};

const std::string kSmallTableReport = Lines({
    "<?xml version=\"1.0\"?>",
    "<Data>",
    "  <App>",
    "    <UID>00112233445566778899AABBCCDDEEFF</UID>",
    "    <GAMEVER>1.2&amp;b</GAMEVER>",
    "    <GAMEID>game&lt;1&gt;</GAMEID>",
    "  </App>",
    "",
    "  <Score>",
    "    <Name>Ann &amp; 'Bo'</Name>",
    "    <Points>1500</Points>",
    "    <Level>0</Level>",
    "    <PTime>9</PTime>",
    "    <MKNum>7</MKNum>",
    "    <KKNum>-2147483648</KKNum>",
    "    <MLen>12345</MLen>",
    "    <PSp>2999</PSp>",
    "    <PStat type=\"text\">-50:1;\n10:4;\n100:2;\n</PStat>",
    "    <TStat type=\"text\">0:3;\n</TStat>",
    "    <LStat type=\"text\">0:3:0;\n2:2:10;\n9:1:20;\n</LStat>",
    "    <SStat type=\"text\"></SStat>",
    "    <LLStat type=\"text\">1:0:3:0;\n2:9:1:20;\n</LLStat>",
    "    <RAn>-1</RAn>",
    "    <RIn>3</RIn>",
    "    <RDl>1</RDl>",
    "    <REx>2</REx>",
    "    <TStamp>07:03:05:14:07:09</TStamp>",
    "  </Score>",
    "",
    "  <Score>",
    "    <Name>ABCDEFGHIJKLMNOPQRSTUVWXYZabcdef</Name>",
    "    <Points>-7</Points>",
    "    <Level>1</Level>",
    "    <PTime>0</PTime>",
    "    <MKNum>0</MKNum>",
    "    <KKNum>0</KKNum>",
    "    <MLen>0</MLen>",
    "    <PSp>0</PSp>",
    "    <PStat type=\"text\"></PStat>",
    "    <TStat type=\"text\"></TStat>",
    "    <LStat type=\"text\"></LStat>",
    "    <SStat type=\"text\"></SStat>",
    "    <LLStat type=\"text\"></LLStat>",
    "    <RAn>0</RAn>",
    "    <RIn>0</RIn>",
    "    <RDl>0</RDl>",
    "    <REx>0</REx>",
    "    <TStamp>00:00:00:00:00:00</TStamp>",
    "  </Score>",
    "",
    "</Data>",
});

TEST_F(SmallTableReportTest, TheReportMatchesItsExpectedTextByteForByte) {
    EXPECT_EQ(Report(), kSmallTableReport);
    // The stored identifier was read, not replaced.
    EXPECT_EQ(fake.userKeyOpens, 1);
    EXPECT_EQ(fake.lastUserKey, "software\\tarnwick\\krgplayer");
    EXPECT_EQ(fake.userValues["dataid"].second.size(), 16u);
    EXPECT_EQ(static_cast<unsigned char>(fake.userValues["dataid"].second[15]), 0xFFu);
}

TEST_F(SmallTableReportTest, AnXmlParserReadsTheReport) {
    const std::string path = scratch.Write("report.xml", Report());
    const std::string command =
        "python3 -c \"import sys, xml.dom.minidom as m; d = m.parse(sys.argv[1]); "
        "s = d.getElementsByTagName('Score'); "
        "print(len(s), s[0].getElementsByTagName('Name')[0].firstChild.data, "
        "s[1].getElementsByTagName('Level')[0].firstChild.data)\" " +
        path + " 2>&1";
    FILE* pipe = popen(command.c_str(), "r");
    ASSERT_NE(pipe, nullptr);
    std::string output;
    char chunk[256];
    while (std::fgets(chunk, sizeof chunk, pipe)) output += chunk;
    const int status = pclose(pipe);
    // The shell exits with 127 when it can't find a command; nothing was parsed then, so the test
    // is skipped.
    if (WIFEXITED(status) && WEXITSTATUS(status) == 127) GTEST_SKIP() << "no python3";
    EXPECT_EQ(status, 0) << output;
    EXPECT_EQ(output, "2 Ann & 'Bo' 1\n");
}

TEST_F(ScoreReportTest, ModesAboveNineAreReportedAsLevelNine) {
    // Mode 9 prints as itself and mode 12 is capped to the same 9, so both sections must show 9.
    BuildTable(1, 13);
    WriteScore(Slot(12, 0), 1);
    WriteScore(Slot(9, 0), 1);
    const std::string report = Report();
    EXPECT_EQ(test::Between(report, "<Level>", "</Level>"), "9");
    EXPECT_EQ(test::Between(report.substr(report.find("</Level>")), "<Level>", "</Level>"), "9");
}

TEST_F(ScoreReportTest, GameIdComesFromTheFirstSlotEvenWhenItHoldsNoResult) {
    BuildTable(2, 2);
    CopyField(Slot(1, 0).Fixed.GameId, kEntryTextSize, "mode one");
    WriteScore(Slot(1, 0), 3);
    std::string report = Report();
    // The one result has a game id of its own, but the header takes slot (0, 0)'s, which is empty.
    EXPECT_NE(report.find("<GAMEID></GAMEID>"), std::string::npos);
    EXPECT_EQ(test::Between(report, "<Level>", "</Level>"), "1");

    // A full 32-character game id in slot (0, 0) is written whole, and no
    // byte beyond its field.
    CopyField(Slot(0, 0).Fixed.GameId, kEntryTextSize, "0123456789012345678901234567890123");
    report = Report();
    EXPECT_EQ(test::Between(report, "<GAMEID>", "</GAMEID>"), "01234567890123456789012345678901");
}

TEST_F(ScoreReportTest, GameVersionIsReadWithinItsEightByteField) {
    BuildTable(1, 1);
    WriteScore(Slot(0, 0), 1);
    // All eight bytes are used, so reading must stop by field size; running on into GPortal would
    // show Z characters.
    std::memcpy(Settings().GameVer, "12345678", 8);  // no terminator in the field
    CopyText(Settings().GPortal, sizeof Settings().GPortal, "ZZZ");
    EXPECT_EQ(test::Between(Report(), "<GAMEVER>", "</GAMEVER>"), "12345678");
    CopyText(Settings().GameVer, sizeof Settings().GameVer, "");
    EXPECT_EQ(test::Between(Report(), "<GAMEVER>", "</GAMEVER>"), "");
}

TEST_F(ScoreReportTest, LogTimesAreTenthsSinceTheFirstRecordTakenUnsigned) {
    BuildTable(1, 1);
    HScoreEntry& slot = Slot(0, 0);
    WriteScore(slot, 1);
    // Both logs count from their first record, at tick 100000. Differences of 0, 99 and 100 ms
    // give 0, 0 and 1 tenths; the last tick lies before the first and wraps.
    for (std::uint32_t tick : {100000u, 100099u, 100100u, 99900u}) {
        fake.tick = tick;
        AppendLivesRecord(slot, 4);
        AppendLevelRecord(slot, -2);
    }
    const std::string report = Report();
    // 99900 - 100000 taken unsigned is 4294967196, that / 100 is 42949671.
    EXPECT_EQ(test::Between(report, "<LStat type=\"text\">", "</LStat>"),
              "0:4:1;\n0:4:1;\n1:4:1;\n42949671:4:1;\n");
    // The lives column is 0 because WriteLives isn't called here; the 4 given to AppendLivesRecord
    // doesn't reach the level log.
    EXPECT_EQ(test::Between(report, "<LLStat type=\"text\">", "</LLStat>"),
              "-2:0:0:1;\n-2:0:0:1;\n-2:1:0:1;\n-2:42949671:0:1;\n");
}

TEST_F(ScoreReportTest, ExtremeValuesAreWrittenWhole) {
    BuildTable(1, 1);
    HScoreEntry& slot = Slot(0, 0);
    WriteScore(slot, INT32_MIN);
    slot.StepRates = {{INT32_MIN, INT32_MIN}, {INT32_MAX, INT32_MAX}};
    // The log holds ten records but the count below says one, and one is printed: LevelLogCount
    // decides, not the vector's size. Its time is measured from itself, hence 0.
    slot.LevelLog.assign(10, LevelRecord{INT32_MIN, INT32_MIN, 0, INT32_MIN});
    slot.Fixed.LevelLogCount = 1;
    slot.Fixed.ActiveTimeMs = 0xFFFFFFFFu;
    const std::string report = Report();
    EXPECT_EQ(test::Between(report, "<Points>", "</Points>"), "-2147483648");
    EXPECT_EQ(test::Between(report, "<PTime>", "</PTime>"), "42949672");
    EXPECT_EQ(test::Between(report, "<SStat type=\"text\">", "</SStat>"),
              "-2147483648:-2147483648;\n2147483647:2147483647;\n");
    EXPECT_EQ(test::Between(report, "<LLStat type=\"text\">", "</LLStat>"),
              "-2147483648:0:-2147483648:-2147483648;\n");
}

TEST_F(ScoreReportTest, AMissingIdentifierIsCreatedOnceAndKept) {
    // With no stored values left, the first report has to make the identifier that the second one
    // finds.
    fake.userValues.clear();
    BuildTable(1, 1);
    WriteScore(Slot(0, 0), 1);
    const std::string first = test::Between(Report(), "<UID>", "</UID>");
    EXPECT_EQ(first.size(), 32u);
    EXPECT_EQ(first.find_first_not_of("0123456789ABCDEF"), std::string::npos);
    EXPECT_EQ(test::Between(Report(), "<UID>", "</UID>"), first);
}

}  // namespace
}  // namespace hs
