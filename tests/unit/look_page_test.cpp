// The look table and the two pages expanded with it, and the three embedded
// page templates themselves.
#include <gtest/gtest.h>

#include <string>

#include "page_fixture.h"
#include "report/look_page.h"
#include "report/send_page.h"

namespace hs {
namespace {

using test::Count;
using LookPageTest = test::PageTest;

// The order is part of the check: the rows are compared by position, and the address below is read
// from row 0.
TEST_F(LookPageTest, TheLookTableHoldsOnlyTextAndDataRows) {
    const PlaceholderRow* rows = LookPageTable();
    const char* names[kLookPageRowCount] = {"HTML_URL", "APP_PATH", "DMARK",
                                            "GPORTAL", "GLBL_HOME_URL", "GNAME"};
    for (std::uint32_t i = 0; i < kLookPageRowCount; ++i) {
        EXPECT_STREQ(rows[i].Name, names[i]);
        // A handler row would need code to run during expansion; these pages are filled from text
        // and page data alone.
        EXPECT_NE(rows[i].Kind, KindHandler) << names[i];
    }
    // The look pages take the look address, while row 8 of the send table takes the post address,
    // so the two must not be swapped.
    EXPECT_EQ(rows[0].Value.Text, Settings().HScoreUrl);
    EXPECT_EQ(SendPageTable()[8].Value.Text, Settings().HScorePostUrl);
}

TEST_F(LookPageTest, BothPagesLinkToTheListAndHoldNoFormNorResults) {
    struct Case {
        const char* resource;
        const char* event;
        const char* label;
    };
    // The ampersand shows that the name goes into the link unchanged, as hscore_a&b.
    CopyText(Settings().GName, sizeof Settings().GName, "a&b");
    for (const Case& c : {Case{"HScoreDllLook.html", "look_game", "Continue"},
                          Case{"HScoreDllEmpty.html", "look_game_empty", "Go to Highscores"}}) {
        SCOPED_TRACE(c.resource);
        PageData page;
        // The path ends in a slash and the template adds its own, hence the double slash expected
        // before KRHSImages.
        CopyText(page.AppPath, sizeof page.AppPath, "opt/games/");
        const std::string text =
            test::PageTest::Expanded(c.resource, LookPageTable(), kLookPageRowCount, page);
        EXPECT_EQ(Count(text, std::string("<a href=\"https://home.example/hs/list?krp=mark7"
                                          "&referer2=hscoredll&event1=hscore_a&b&event2=") +
                                  c.event + "\" class=\"buttongreen2\" style=\"text-decoration: "
                                            "none\">" + c.label + "</a>"),
                  1u);
        EXPECT_EQ(Count(text, "file:///opt/games//KRHSImages/"), 9u);
        // A placeholder left unexpanded would add two more percent signs, making three.
        EXPECT_EQ(Count(text, "%"), 1u);  // only the height="100%" of the frame
        // The first three belong to the page that sends a score; HTML_ would be the rest of a
        // placeholder that was not replaced.
        for (const char* absent : {"<form", "Data2", "Nickname", "HTML_"})
            EXPECT_EQ(Count(text, absent), 0u) << absent;
    }
}

TEST_F(LookPageTest, EachTemplateVerifiesAndIsStoredInWindows1252WithLfLineEnds) {
    struct Case {
        const char* resource;
        const char* title;
        // Holds a curly quote or apostrophe as one byte, which a template saved as UTF-8 would not
        // match. The literal is split before Continue because C is a hex digit and would otherwise
        // join the \x93 escape.
        std::string text;  // a text in windows-1252
    };
    for (const Case& c :
         {Case{"HScoreDllLook.html", "HIGHSCORE", "CLICK ON THE \x93" "Continue\x94 BUTTON."},
          Case{"HScoreDllEmpty.html", "SEND YOUR HIGH SCORE", "<b>Note:</b><br>You\x92ve got"},
          Case{"HScoreSend.htm", "POST YOUR HIGHSCORE", "click on the \x93Send\x94 button."}}) {
        SCOPED_TRACE(c.resource);
        ResourceBlock block;
        // Stops here on failure, since the block would hold nothing to examine.
        ASSERT_TRUE(LoadVerifiedResource(block, c.resource));
        const std::string bytes(reinterpret_cast<const char*>(block.Data()), block.Size());
        EXPECT_EQ(Count(bytes, std::string("<title>") + c.title + "</title>"), 1u);
        EXPECT_EQ(Count(bytes, "content=\"text/html; charset=windows-1252\""), 1u);
        EXPECT_EQ(Count(bytes, c.text), 1u);
        EXPECT_EQ(Count(bytes, "\r"), 0u);
        EXPECT_EQ(bytes.back(), '\n');
        // These are the stored bytes, so APP_PATH is still a placeholder. An image may be used
        // more than once, hence at least one.
        for (const char* image : {"bgmain.gif", "top.png", "prv.gif", "null.gif", "footer.png",
                                  "btn_2_green.png", "btn_2_green-o.png"})
            EXPECT_GE(Count(bytes, std::string("file:///%APP_PATH%/KRHSImages/") + image), 1u)
                << image;
    }
}

// Looks at the template before expansion, because the code that fills it depends on these
// placeholders and on where they stand.
TEST_F(LookPageTest, TheSendTemplateCarriesTheFormAndTheResultSection) {
    ResourceBlock block;
    ASSERT_TRUE(LoadVerifiedResource(block, "HScoreSend.htm"));
    const std::string bytes(reinterpret_cast<const char*>(block.Data()), block.Size());
    EXPECT_EQ(Count(bytes, "<form name=\"SendForm\" method=\"post\" action=\"%GLBL_HOME_URL%"
                           "%HTML_URL%?krp=%DMARK%&referer2=hscoredll&event1=hscore_%GNAME%"
                           "&event2=post\">"),
              1u);
    // The result data travels in this hidden field, and the link checked next submits the form by
    // its name, SendForm.
    EXPECT_EQ(Count(bytes, "<input type=\"hidden\" name=\"Data2\" value=\"%HTML_DATA%\">"), 1u);
    EXPECT_EQ(Count(bytes, "<a href=\"javascript:document.SendForm.submit();\""), 1u);
    EXPECT_EQ(Count(bytes, "<table width=\"522\" border=\"0\" align=\"center\" cellpadding=\"0\" "
                           "cellspacing=\"0\">"),
              1u);
    // The section: one row between its two placeholders, CYCLE right after </tr>.
    const std::size_t label = bytes.find("%HTML_SCORE_LABEL%");
    // Searched as one string, so even a space between the row's end and the placeholder makes it
    // fail.
    const std::size_t cycle = bytes.find("</tr>%HTML_SCORE_CYCLE%");
    // Both must be found before the cut below: substr throws when its start is npos.
    ASSERT_NE(label, std::string::npos);
    ASSERT_NE(cycle, std::string::npos);
    // Ends where the match begins, so the closing </tr> is left out and only the opening tag is
    // counted.
    const std::string body = bytes.substr(label, cycle - label);
    EXPECT_EQ(Count(body, "<tr "), 1u);
    EXPECT_EQ(Count(body, "%HTML_SCORE_BACK%"), 2u);
    // Two of each, so every ON marker can have its OFF.
    EXPECT_EQ(Count(bytes, "%HTML_LVL_COM_ON%"), 2u);
    EXPECT_EQ(Count(bytes, "%HTML_LVL_COM_OFF%"), 2u);
}

}  // namespace
}  // namespace hs
