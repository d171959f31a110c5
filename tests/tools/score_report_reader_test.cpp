#include "report/reader/score_report_reader.h"

#include <gtest/gtest.h>

#include <string>

#include "report/reader/windows_1252.h"

namespace hs::reader {
namespace {

// One Score element as the library writes it; `name` and `points` are
// substituted into it.
std::string ScoreElement(const std::string& name = "Zo\xEB &amp; \x80", const std::string& points = "1750") {
    return "  <Score>\r\n    <Name>" + name + "</Name>\r\n    <Points>" + points +
           "</Points>\r\n    <Level>1</Level>\r\n    <PTime>1200</PTime>\r\n"
           "    <MKNum>40</MKNum>\r\n    <KKNum>-2</KKNum>\r\n    <MLen>5230</MLen>\r\n"
           "    <PSp>2400</PSp>\r\n    <PStat type=\"text\">250:1;\n1500:1;\n</PStat>\r\n"
           "    <TStat type=\"text\">3:1;\n400:1;\n</TStat>\r\n    <LStat type=\"text\">0:3:0;\n</LStat>\r\n"
           "    <SStat type=\"text\">375:1;\n5000:1;\n</SStat>\r\n    <LLStat type=\"text\"></LLStat>\r\n"
           "    <RAn>7</RAn>\r\n    <RIn>42</RIn>\r\n    <RDl>-1</RDl>\r\n    <REx>-2147483648</REx>\r\n"
           "    <TStamp>26:12:31:09:59:00</TStamp>\r\n  </Score>\r\n";
}

std::string Report(const std::string& scores = ScoreElement(),
                   const std::string& uid = "0123456789ABCDEF0123456789ABCDEF",
                   const std::string& gameVer = "1.2") {
    return "<?xml version=\"1.0\"?>\r\n<Data>\r\n  <App>\r\n    <UID>" + uid + "</UID>\r\n    <GAMEVER>" +
           gameVer + "</GAMEVER>\r\n    <GAMEID>Star &lt;Miner&gt;</GAMEID>\r\n  </App>\r\n" + scores +
           "</Data>\r\n";
}

std::string Without(std::string text, const std::string& element) {
    const std::size_t begin = text.find("<" + element + ">");
    const std::size_t end = text.find("</" + element + ">");
    return text.erase(begin, end + element.size() + 3 - begin);
}

TEST(ScoreReportReaderTest, ReadsEveryFieldAsTheLibraryWritesIt) {
    const ScoreReportResult parsed = ParseScoreReport(Report(ScoreElement() + ScoreElement("B", "-5")));
    ASSERT_TRUE(parsed.Ok()) << parsed.problem;
    const ScoreReport& report = parsed.report;
    EXPECT_EQ(report.uid, "0123456789ABCDEF0123456789ABCDEF");
    EXPECT_EQ(report.gameVer, "1.2");
    EXPECT_EQ(report.gameId, "Star <Miner>");
    ASSERT_EQ(report.scores.size(), 2u);
    const ReportedScore& s = report.scores[0];
    EXPECT_EQ(s.name, "Zo\xC3\xAB & \xE2\x82\xAC");  // windows-1252 as UTF-8
    EXPECT_EQ(s.points, 1750);
    EXPECT_EQ(s.level, 1);
    EXPECT_EQ(s.ptime, 1200);
    EXPECT_EQ(s.mknum, 40);
    EXPECT_EQ(s.kknum, -2);  // an unsigned counter past 2^31, as printed
    EXPECT_EQ(s.mlen, 5230);
    EXPECT_EQ(s.psp, 2400);
    EXPECT_EQ(s.ran, 7);
    EXPECT_EQ(s.rin, 42);
    EXPECT_EQ(s.rdl, -1);
    EXPECT_EQ(s.rex, INT32_MIN);
    EXPECT_EQ(s.tstamp, "26:12:31:09:59:00");
    EXPECT_EQ(s.pstat, "250:1;\n1500:1;\n");
    EXPECT_EQ(s.tstat, "3:1;\n400:1;\n");
    EXPECT_EQ(s.lstat, "0:3:0;\n");
    EXPECT_EQ(s.sstat, "375:1;\n5000:1;\n");
    EXPECT_EQ(s.llstat, "");
    EXPECT_EQ(report.scores[1].name, "B");
    EXPECT_EQ(report.scores[1].points, -5);
}

TEST(ScoreReportReaderTest, RefusesEachFaultWithItsKindAndWords) {
    std::string longName(33, 'n');
    const struct {
        const char* name;
        std::string xml;
        ReportError error;
        const char* words;
    } cases[] = {
        {"empty", "", ReportError::NotXml, "not well-formed XML"},
        {"cut", Report().substr(0, 120), ReportError::NotXml, "not well-formed XML"},
        {"not XML", "eJwrSS0uUQIA", ReportError::NotXml, "not well-formed XML"},
        {"other root", "<?xml version=\"1.0\"?><Report/>", ReportError::WrongRoot, "<Report>, not <Data>"},
        {"no App", Without(Report(), "App"), ReportError::MissingField, "no App element"},
        {"no UID", Without(Report(), "UID"), ReportError::MissingField, "App: no UID element"},
        {"no GAMEID", Without(Report(), "GAMEID"), ReportError::MissingField, "App: no GAMEID element"},
        {"lower-case UID", Report(ScoreElement(), "0123456789abcdef0123456789abcdef"),
         ReportError::InvalidField, "UID \"0123456789abcdef"},
        {"short UID", Report(ScoreElement(), "0123456789ABCDEF"), ReportError::InvalidField,
         "not 32 uppercase hexadecimal digits"},
        {"long game version", Report(ScoreElement(), "0123456789ABCDEF0123456789ABCDEF", "1.2.3.4.5"),
         ReportError::InvalidField, "GAMEVER holds more than 7 characters"},
        {"no Score", Report(""), ReportError::MissingField, "no Score element"},
        {"no PTime", Report(Without(ScoreElement(), "PTime")), ReportError::MissingField,
         "Score 1: no PTime element"},
        {"no TStamp in the second", Report(ScoreElement() + Without(ScoreElement(), "TStamp")),
         ReportError::MissingField, "Score 2: no TStamp element"},
        {"letters in Points", Report(ScoreElement("A", "12a")), ReportError::InvalidField,
         "Points \"12a\" is not a 32-bit decimal number"},
        {"Points past 32 bits", Report(ScoreElement("A", "2147483648")), ReportError::InvalidField, "Points"},
        {"Points with a plus", Report(ScoreElement("A", "+5")), ReportError::InvalidField, "Points"},
        {"Points with spaces", Report(ScoreElement("A", " 5")), ReportError::InvalidField, "Points"},
        {"empty Points", Report(ScoreElement("A", "")), ReportError::InvalidField, "Points"},
        {"surrogate in a name", Report(ScoreElement("&#xD800;")), ReportError::InvalidField,
         "Score 1: Name holds a character reference to no character"},
        {"past U+10FFFF in a stat", Report(ScoreElement() + ScoreElement().replace(ScoreElement().find("250:1"), 1, "&#x110000;")),
         ReportError::InvalidField, "Score 2: PStat holds a character reference to no character"},
        {"name past 32 characters", Report(ScoreElement(longName)), ReportError::InvalidField,
         "Name holds more than 32 characters"},
    };
    for (const auto& c : cases) {
        const ScoreReportResult parsed = ParseScoreReport(c.xml);
        EXPECT_EQ(parsed.error, c.error) << c.name << ": " << parsed.problem;
        EXPECT_NE(parsed.problem.find(c.words), std::string::npos) << c.name << ": " << parsed.problem;
        EXPECT_TRUE(parsed.report.scores.empty()) << c.name;
    }
    std::string level = ScoreElement();
    for (const char* bad : {"10", "-1"}) {
        std::string xml = Report(level.replace(level.find("<Level>1<"), 9, std::string("<Level>") + bad + "<"));
        level = ScoreElement();
        const ScoreReportResult parsed = ParseScoreReport(xml);
        EXPECT_EQ(parsed.error, ReportError::InvalidField) << bad;
        EXPECT_NE(parsed.problem.find("is not a mode from 0 to 9"), std::string::npos) << parsed.problem;
    }
}

// Names of 32 characters, the most the library writes, count characters and
// not bytes; entities the document declares are never expanded.
TEST(ScoreReportReaderTest, CountsCharactersAndExpandsNoDeclaredEntity) {
    EXPECT_TRUE(ParseScoreReport(Report(ScoreElement(std::string(32, '\xE9')))).Ok());
    EXPECT_TRUE(ParseScoreReport(Report(ScoreElement(std::string(31, 'a') + "&amp;"))).Ok());

    std::string xml = Report(ScoreElement("&a;"));
    xml.insert(xml.find("<Data>"), "<!DOCTYPE Data [<!ENTITY a \"aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa\">]>");
    const ScoreReportResult parsed = ParseScoreReport(xml);
    ASSERT_TRUE(parsed.Ok()) << parsed.problem;
    EXPECT_EQ(parsed.report.scores[0].name, "&a;");
}

TEST(Windows1252Test, EveryByteHasItsCharacter) {
    const struct {
        std::string in;
        std::string out;
    } cases[] = {
        {"plain ASCII", "plain ASCII"},
        {"\x80", "\xE2\x82\xAC"},              // euro sign
        {"\x81\x8D\x8F\x90\x9D", "\xC2\x81\xC2\x8D\xC2\x8F\xC2\x90\xC2\x9D"},  // unassigned: C1 controls
        {"\x99", "\xE2\x84\xA2"},              // trade mark sign
        {"\x9F", "\xC5\xB8"},                  // Y with diaeresis
        {"\xA0\xE9\xFF", "\xC2\xA0\xC3\xA9\xC3\xBF"},
        {std::string("a\0b", 3), std::string("a\0b", 3)},
    };
    for (const auto& c : cases) EXPECT_EQ(Windows1252ToUtf8(c.in), c.out) << c.in;
}

}  // namespace
}  // namespace hs::reader
