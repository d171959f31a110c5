// The send page table: the game-mode column, the result rows, the settings
// in the links, the upload text and the host's name print callback.
#include <gtest/gtest.h>

#include <climits>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "HScoreDll.h"
#include "page_fixture.h"
#include "report/score_report.h"
#include "report/send_page.h"

namespace hs {
namespace {

using test::Count;

class SendPageTest : public test::PageTest {
protected:
    // Taking the PageData from the caller lets a test set the packet or path beforehand and read
    // the row count afterwards. The other overload starts from a fresh one.
    std::string SendPage(PageData& page) {
        return Expanded("HScoreSend.htm", SendPageTable(), kSendPageRowCount, page);
    }
    std::string SendPage() {
        PageData page;
        return SendPage(page);
    }
};

// The texts of the name cells, in page order.
std::vector<std::string> NameCells(const std::string& page) {
    std::vector<std::string> cells;
    // Used for its length alone: #XXXXXX stands for a colour of seven characters, so adding the
    // length lands just after the ">" whatever the colour is. The search works because only name
    // cells have bgcolor right after the class.
    const std::string open = "<td class=\"hsitem\" bgcolor=\"#XXXXXX\">";
    for (std::size_t at = page.find("<td class=\"hsitem\" bgcolor=\""); at != std::string::npos;
         at = page.find("<td class=\"hsitem\" bgcolor=\"", at + 1)) {
        const std::size_t start = at + open.size();
        cells.push_back(page.substr(start, page.find("</td>", start) - start));
    }
    return cells;
}

// The two colours of each result row: the row's own and its name cell's.
std::vector<std::pair<std::string, std::string>> RowColours(const std::string& page) {
    std::vector<std::pair<std::string, std::string>> rows;
    const std::string cell = "<td class=\"hsitem\" bgcolor=\"";
    for (std::size_t at = page.find(cell); at != std::string::npos; at = page.find(cell, at + 1)) {
        // Searches backwards from the name cell to the start of its own row. The 13 is the length
        // of <tr bgcolor=" and the 7 covers "#" and six digits.
        const std::size_t tr = page.rfind("<tr bgcolor=\"", at);
        rows.emplace_back(page.substr(tr + 13, 7), page.substr(at + cell.size(), 7));
    }
    return rows;
}

TEST_F(SendPageTest, OneModeHidesTheGameModeColumnAndTwoShowItWithoutMarkers) {
    const std::string header = "<th class=\"hsitem\">Game Mode</th>";
    BuildTable(3, 1);
    Fill(0, 0, 50, "alice");
    Fill(0, 1, 40, "bob");
    CopyText(Settings().HScoreLvl[0], sizeof Settings().HScoreLvl[0], "Easy");
    std::string page = SendPage();
    EXPECT_EQ(Count(page, "<!---" + header + "--->"), 1u);
    EXPECT_EQ(Count(page, "<!---<td class=\"hsitem\" align=\"center\">Easy</td>--->"), 2u);
    // One pair of markers for the header cell and one for each of the two filled rows. The empty
    // third rank gives no row and so no markers.
    EXPECT_EQ(Count(page, "<!---"), 3u);
    EXPECT_EQ(Count(page, "--->"), 3u);
    // The other two columns stay visible.
    EXPECT_EQ(Count(page, "<th class=\"hsitem\">Nickname</th>\n"), 1u);
    EXPECT_EQ(Count(page, "<th class=\"hsitem\">Score</th>"), 1u);
    EXPECT_EQ(Count(page, "<td class=\"hsitem\" align=\"center\">50</td>\n"), 1u);

    Table().Destroy();
    BuildTable(3, 2);
    Fill(0, 0, 50, "alice");
    Fill(1, 0, 60, "carol");
    // Mode 0 still has the name "Easy" from above, since rebuilding the table leaves the settings
    // alone.
    CopyText(Settings().HScoreLvl[1], sizeof Settings().HScoreLvl[1], "Hard");
    page = SendPage();
    EXPECT_EQ(Count(page, "<!---"), 0u);
    EXPECT_EQ(Count(page, "--->"), 0u);
    EXPECT_EQ(Count(page, "\n                " + header + "\n"), 1u);
    EXPECT_EQ(Count(page, "<td class=\"hsitem\" align=\"center\">Easy</td>"), 1u);
    EXPECT_EQ(Count(page, "<td class=\"hsitem\" align=\"center\">Hard</td>"), 1u);
}

TEST_F(SendPageTest, ResultRowsComeModeByModeRankByRankInAlternatingColours) {
    BuildTable(3, 2);
    // Mode 1 is filled before mode 0, so the expected order can come only from the table and not
    // from the order of writing.
    Fill(1, 0, 70, "carol");
    Fill(0, 0, 50, "alice");
    Fill(0, 2, 10, "bob");  // rank 1 of mode 0 holds 0 and is left out
    PageData page;
    const std::string text = SendPage(page);
    EXPECT_EQ(NameCells(text), (std::vector<std::string>{"alice", "bob", "carol"}));
    using Colours = std::pair<std::string, std::string>;
    // The colour follows the number of rows shown, not the rank. Bob has rank 2 but is the second
    // row, so he gets the second colour; going by rank he would get the first one again.
    EXPECT_EQ(RowColours(text), (std::vector<Colours>{{"#EFF5E4", "#EFF5E4"},
                                                      {"#E1E8D6", "#E1E8D6"},
                                                      {"#EFF5E4", "#EFF5E4"}}));
    EXPECT_EQ(page.RowsDone, 3u);
    // The header row keeps its own colour, once.
    EXPECT_EQ(Count(text, "<tr bgcolor=\"#E1E8D6\">\n                <th"), 1u);
}

TEST_F(SendPageTest, ModesAboveNineShowLevelNameNine) {
    // Twelve modes but ten level names, 0 to 9. Modes 9 and 11 both use name 9, which is why its
    // escaped text is expected twice.
    BuildTable(1, 12);
    for (int n = 0; n < 10; ++n)
        CopyText(Settings().HScoreLvl[n], sizeof Settings().HScoreLvl[n],
                 ("Level" + std::to_string(n)).c_str());
    CopyText(Settings().HScoreLvl[9], sizeof Settings().HScoreLvl[9], "Hard & <Fast>");
    Fill(1, 0, 5, "a");
    Fill(9, 0, 5, "b");
    Fill(11, 0, 5, "c");
    const std::string page = SendPage();
    EXPECT_EQ(Count(page, ">Level1</td>"), 1u);
    EXPECT_EQ(Count(page, ">Hard &amp; &lt;Fast&gt;</td>"), 2u);  // modes 9 and 11
    // Just mode 1 may show a "Level" name: modes without a score add no row, and name 9 was
    // overwritten above.
    EXPECT_EQ(Count(page, "Level"), 1u);
}

// The same "&" is treated in two ways: in a name cell it becomes &amp;, in the form's action it
// stays as it is. The apostrophe in the name is not escaped either.
TEST_F(SendPageTest, NamesAreEscapedWhileSettingsInTheLinksAreWrittenUnchanged) {
    CopyText(Settings().GName, sizeof Settings().GName, "a&b");
    CopyText(Settings().DMark, sizeof Settings().DMark, "m&n<");
    BuildTable(2, 1);
    Fill(0, 0, 9, "<b>\"Bob\" & 'Al'");
    const std::string page = SendPage();
    EXPECT_EQ(NameCells(page), (std::vector<std::string>{"&lt;b&gt;&quot;Bob&quot; &amp; 'Al'"}));
    EXPECT_EQ(Count(page, "action=\"https://home.example/hs/post?krp=m&n<&referer2=hscoredll"
                          "&event1=hscore_a&b&event2=post\""),
              1u);
}

TEST_F(SendPageTest, ScoresAreSignedDecimalsAndNegativeScoresAreShown) {
    BuildTable(4, 1);
    // The magnitude of INT_MIN does not fit in an int, so a conversion that first negates the
    // value would fail here. The -5 shows that a slot counts as empty at 0, not below it. The
    // scores are out of order, and the page shows them all the same.
    Fill(0, 0, INT_MIN, "a");
    Fill(0, 1, -5, "b");
    Fill(0, 2, INT_MAX, "c");
    Fill(0, 3, 7, "d");
    const std::string page = SendPage();
    for (const char* score : {">-2147483648</td>", ">-5</td>", ">2147483647</td>", ">7</td>"})
        EXPECT_EQ(Count(page, score), 1u) << score;
}

TEST_F(SendPageTest, UploadTextAndAppPathAreWrittenRaw) {
    BuildTable(1, 1);
    Fill(0, 0, 1, "a");
    PageData page;
    // Holds "+", "/" and "=", which any URL or HTML encoding step might alter, after 32 leading
    // characters.
    const std::string packet = "0123456789ABCDEF0123456789ABCDEFeJzz+/A=";
    // The page takes over the new[] array, which the test never frees. It must be adopted before
    // the copy below, because the bytes are written through page.Packet.
    page.AdoptPacket(new unsigned char[packet.size()], static_cast<std::uint32_t>(packet.size()));
    std::memcpy(page.Packet, packet.data(), packet.size());
    // The "%20" must not be encoded a second time to "%2520". The path ends in a slash and the
    // template adds another, hence the double slash in the expected link.
    CopyText(page.AppPath, sizeof page.AppPath, "C:/My%20Games/");
    const std::string text = SendPage(page);
    EXPECT_EQ(Count(text, "<input type=\"hidden\" name=\"Data2\" value=\"" + packet + "\">"), 1u);
    EXPECT_EQ(Count(text, "src=\"file:///C:/My%20Games//KRHSImages/top.png\""), 1u);

    // A page without a packet still expands, with an empty value in the hidden field.
    PageData empty;
    EXPECT_EQ(Count(SendPage(empty), "name=\"Data2\" value=\"\">"), 1u);
}

// --- the name print callback -------------------------------------------------

struct CallbackLog {
    std::vector<std::string> names;
    std::vector<int> sizes;
    std::vector<bool> bufferStartedEmpty;
};
// The callback is a plain function without a context argument, so its calls have to be recorded in
// a global.
CallbackLog g_log;

// The callbacks below call this before they write to the buffer; otherwise bufferStartedEmpty
// would describe their own output.
void Record(const char* name, char* out, int size) {
    g_log.names.push_back(name);
    g_log.sizes.push_back(size);
    g_log.bufferStartedEmpty.push_back(out[0] == '\0');
}

void UpperCase(const char* name, char* out, int size) {
    Record(name, out, size);
    int i = 0;
    // Stops at size - 1 to leave room for the terminator. Lower-case letters lie 32 above the
    // capitals: 'a' is 97 and 'A' is 65.
    for (; name[i] && i < size - 1; ++i)
        out[i] = (name[i] >= 'a' && name[i] <= 'z') ? static_cast<char>(name[i] - 32) : name[i];
    out[i] = '\0';
}

void WritesNothing(const char* name, char* out, int size) { Record(name, out, size); }

void FillsWholeBuffer(const char* name, char* out, int size) {
    Record(name, out, size);
    std::memset(out, 'Z', static_cast<std::size_t>(size));
}

void WritesMarkup(const char* name, char* out, int size) {
    Record(name, out, size);
    std::snprintf(out, static_cast<std::size_t>(size), "<%s>", name);
}

class NameCallbackTest : public SendPageTest {
protected:
    void SetUp() override {
        SendPageTest::SetUp();
        // The global log outlives a test, so each one starts by emptying it.
        g_log = {};
        BuildTable(2, 1);
        Fill(0, 0, 20, "alice");
        Fill(0, 1, 10, "bob");
    }
    // Expands the verified report template and joins the text of each Name element with ";",
    // giving "alice;bob;" for the table above. The 6 is the length of "<Name>".
    std::string ReportNames() {
        ResourceBlock block;
        EXPECT_TRUE(LoadVerifiedResource(block, kReportTemplateName));
        PageData page;
        ByteBuffer out;
        ExpandReport(block.Data(), block.Size(), page, out);
        const std::string text(reinterpret_cast<const char*>(out.GetData()), out.GetSize());
        std::string names;
        for (std::size_t at = text.find("<Name>"); at != std::string::npos;
             at = text.find("<Name>", at + 1))
            names += text.substr(at + 6, text.find("</Name>", at) - at - 6) + ";";
        return names;
    }
};

TEST_F(NameCallbackTest, TheCallbackFormsTheNamesOnThePageButNotInTheReport) {
    KRHScorePrintCallBackNameSet(UpperCase);
    EXPECT_EQ(NameCells(SendPage()), (std::vector<std::string>{"ALICE", "BOB"}));
    EXPECT_EQ(g_log.names, (std::vector<std::string>{"alice", "bob"}));
    EXPECT_EQ(g_log.sizes, (std::vector<int>{260, 260}));
    EXPECT_EQ(g_log.bufferStartedEmpty, (std::vector<bool>{true, true}));
    EXPECT_EQ(ReportNames(), "alice;bob;");
    EXPECT_EQ(g_log.names.size(), 2u);  // the report never calls it

    // Null removes the callback: the stored names return to the page and the log stays at two
    // calls.
    KRHScorePrintCallBackNameSet(nullptr);
    EXPECT_EQ(NameCells(SendPage()), (std::vector<std::string>{"alice", "bob"}));
    EXPECT_EQ(g_log.names.size(), 2u);
}

TEST_F(NameCallbackTest, WhatTheCallbackWritesIsEscapedAndBoundedByItsBuffer) {
    KRHScorePrintCallBackNameSet(WritesNothing);
    // An untouched buffer gives an empty cell; the page does not fall back to the stored name.
    EXPECT_EQ(NameCells(SendPage()), (std::vector<std::string>{"", ""}));

    // No terminator in the buffer: exactly its 260 bytes are shown.
    KRHScorePrintCallBackNameSet(FillsWholeBuffer);
    EXPECT_EQ(NameCells(SendPage()), (std::vector<std::string>(2, std::string(260, 'Z'))));

    // The name is escaped after the callback has run, so its angle brackets show up as text.
    KRHScorePrintCallBackNameSet(WritesMarkup);
    EXPECT_EQ(NameCells(SendPage()), (std::vector<std::string>{"&lt;alice&gt;", "&lt;bob&gt;"}));
}

TEST_F(NameCallbackTest, AFullNameFieldReachesTheCallbackTerminated) {
    // A name of 32 bytes fills its field and leaves no room for a zero. Record copies up to the
    // first zero, so equality below needs a terminated copy of the field.
    const std::string full(32, 'n');
    Fill(0, 0, 20, (full + "overflow").c_str());  // the field keeps 32, no terminator
    KRHScorePrintCallBackNameSet(Record);
    SendPage();
    ASSERT_EQ(g_log.names.size(), 2u);
    EXPECT_EQ(g_log.names[0], full);

    KRHScorePrintCallBackNameSet(nullptr);
    EXPECT_EQ(NameCells(SendPage())[0], full);
}

}  // namespace
}  // namespace hs
