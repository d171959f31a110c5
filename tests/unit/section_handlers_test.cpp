/*
 * Runs small templates through the expander to check how the section handlers walk the score
 * table. SectionStart puts the cursor in PageData on the first slot with a result, the body
 * handlers read that cursor, and SectionEnd moves it on and either repeats the body or ends the
 * section. A probe handler in the body writes one asterisk per pass and records the cursor, so
 * both the text and the order of visits can be compared.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "report/byte_buffer.h"
#include "report/page_data.h"
#include "report/section_handlers.h"
#include "report/template_expander.h"
#include "report_fixture.h"

namespace hs {
namespace {

struct Visit {
    std::uint32_t mode, rank, rowsDone;
    bool operator==(const Visit& o) const {
        return mode == o.mode && rank == o.rank && rowsDone == o.rowsDone;
    }
};
// Global because NoteCursor is a plain function whose data pointer already carries the page;
// Expand clears it, so it holds one expansion's visits.
std::vector<Visit> g_visits;

// Stands in the section body and notes the cursor it sees.
int NoteCursor(EmitFunction emit, void* context, void* data) {
    const PageData& page = *static_cast<const PageData*>(data);
    g_visits.push_back({page.CursorMode, page.CursorRank, page.RowsDone});
    emit("*", 1, context);
    return Continue;
}

const PlaceholderRow kRows[] = {
    HandlerRow("START", SectionStart),
    HandlerRow("END", SectionEnd),
    HandlerRow("BODY", NoteCursor),
};

class SectionHandlersTest : public test::ReportTest {
protected:
    std::string Expand(const std::string& text, PageData& page) {
        g_visits.clear();
        ByteBuffer out;
        TemplateExpander().Expand(text.data(), static_cast<int>(text.size()), EmitToByteBuffer,
                                  &out, kRows, 3, &page);
        return std::string(reinterpret_cast<const char*>(out.GetData()), out.GetSize());
    }
};

TEST_F(SectionHandlersTest, OneQualifyingSlotWritesTheBodyOnceWithItsCursor) {
    BuildTable(3, 2);
    WriteScore(Slot(1, 2), 5);
    PageData page;
    EXPECT_EQ(Expand("<%START%[%BODY%]%END%>", page), "<[*]>");
    EXPECT_EQ(g_visits, (std::vector<Visit>{{1, 2, 0}}));
    EXPECT_EQ(page.RowsDone, 1u);
}

TEST_F(SectionHandlersTest, QualifyingSlotsAreVisitedModeByModeThenRankByRank) {
    BuildTable(3, 3);
    WriteScore(Slot(2, 0), 1);
    WriteScore(Slot(0, 2), 2);
    WriteScore(Slot(0, 1), -3);  // negative scores qualify too
    PageData page;
    EXPECT_EQ(Expand("(%START%-%BODY%%END%)", page), "(-*-*-*)");
    // The order follows the table, not the order of writing, and mode 1, without results, is
    // passed over. RowsDone counts finished rows, so the first pass sees 0.
    EXPECT_EQ(g_visits, (std::vector<Visit>{{0, 1, 0}, {0, 2, 1}, {2, 0, 2}}));
    EXPECT_EQ(page.RowsDone, 3u);
}

TEST_F(SectionHandlersTest, AStartDirectlyFollowedByTheEndWritesNothing) {
    BuildTable(2, 2);
    for (std::uint32_t m = 0; m < 2; ++m)
        for (std::uint32_t r = 0; r < 2; ++r) WriteScore(Slot(m, r), 10);
    PageData page;
    EXPECT_EQ(Expand("a%START%%END%b", page), "ab");
    // The empty body still runs once for each of the four results, so the count rises although no
    // text appears.
    EXPECT_EQ(page.RowsDone, 4u);
}

TEST_F(SectionHandlersTest, HandlersOutsideTheSectionSeeTheCursorAsTheCallerLeftIt) {
    BuildTable(2, 2);
    WriteScore(Slot(1, 1), 1);
    PageData page;
    EXPECT_EQ(Expand("%BODY%%START%%BODY%%END%%BODY%", page), "***");
    ASSERT_EQ(g_visits.size(), 3u);
    EXPECT_EQ(g_visits[0], (Visit{0, 0, 0}));
    EXPECT_EQ(g_visits[1], (Visit{1, 1, 0}));
    // After the section the cursor has run past the last mode.
    EXPECT_EQ(g_visits[2], (Visit{2, 0, 1}));
}

TEST_F(SectionHandlersTest, StartResetsTheCursorAndReturnsSavePosition) {
    BuildTable(4, 1);
    WriteScore(Slot(0, 3), 1);
    PageData page;
    page.CursorMode = 7;
    page.CursorRank = 9;
    page.RowsDone = 2;
    // The stale 7, 9 and 2 are discarded: the search restarts at mode 0 and passes ranks 0 to 2,
    // which hold no result.
    EXPECT_EQ(SectionStart(EmitToByteBuffer, nullptr, &page), SavePosition);
    EXPECT_EQ(page.CursorMode, 0u);
    EXPECT_EQ(page.CursorRank, 3u);
    EXPECT_EQ(page.RowsDone, 0u);
    // No result follows rank 3, so the saved position is given up instead of repeated from.
    EXPECT_EQ(SectionEnd(EmitToByteBuffer, nullptr, &page), DropPosition);
}

}  // namespace
}  // namespace hs
