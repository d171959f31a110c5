// The page display: AppPath, the page file and its URL, KRHScoreLook and
// KRHScoreSendLookIsPresent, and the refusal of damaged templates.
#include <sys/stat.h>

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "HScoreDll.h"
#include "frame/error_box.h"
#include "page_fixture.h"
#include "report/page_display.h"

namespace hs {
namespace {

using test::Count;

TEST(FormAppPathTest, TheFolderBecomesAUrlPath) {
    struct Case {
        const char* module;
        const char* appPath;
    };
    for (const Case& c : {
             Case{"C:\\Program Files\\Game\\HScoreDll.dll", "C:/Program%20Files/Game/"},
             Case{"HScoreDll.dll", ""},
             Case{"C:\\100% Sure\\a%20b\\HScoreDll.dll", "C:/100%%20Sure/a%20b/"},
             Case{"D:\\a\\b/c\\HScoreDll.dll", "D:/a/b/c/"},
             Case{"C:\\  \\x.dll", "C:/%20%20/"},
             // A Linux folder loses its leading slash: file:///%APP_PATH% names it.
             Case{"/opt/my game/lib/libHScoreDll.so", "opt/my%20game/lib/"},
             Case{"/libHScoreDll.so", ""},
         }) {
        char appPath[kMaxPath];
        std::memset(appPath, 'x', sizeof appPath);
        FormAppPath(c.module, appPath);
        EXPECT_STREQ(appPath, c.appPath) << c.module;
    }
}

TEST(FormAppPathTest, AFolderOfSpacesIsCutWithinTheFieldAndNeverSplitsAnEscape) {
    // 3 + n spaces + 1 = a folder of kMaxPath - 6 characters that would need
    // about three times as many bytes.
    const std::size_t n = kMaxPath - 10;
    const std::string module = "C:\\" + std::string(n, ' ') + "\\HScoreDll.dll";
    PageData page;
    page.CursorMode = 0xA5A5A5A5u;  // the field after AppPath
    FormAppPath(module.c_str(), page.AppPath);
    const std::string appPath = page.AppPath;
    EXPECT_EQ(page.CursorMode, 0xA5A5A5A5u);
    // With 260 bytes, 258: the 86th escape would not fit.
    EXPECT_EQ(appPath.size(), 3u + 3u * ((kMaxPath - 4) / 3));
    EXPECT_EQ(appPath.substr(0, 6), "C:/%20");
    EXPECT_EQ(appPath.substr(appPath.size() - 3), "%20");

    // A folder of exactly kMaxPath - 1 characters fits whole.
    const std::string longest = "C:\\" + std::string(kMaxPath - 5, 'a') + "\\";
    FormAppPath((longest + "HScoreDll.dll").c_str(), page.AppPath);
    EXPECT_EQ(std::string(page.AppPath), "C:/" + std::string(kMaxPath - 5, 'a') + "/");
}

class PageDisplayTest : public test::PageTest {};

TEST_F(PageDisplayTest, LookWritesThePageAndOpensItsFileUrl) {
    KRHScoreLook();
    ASSERT_TRUE(PageWritten());
    const std::string page = PageText();
    EXPECT_EQ(Count(page, "href=\"https://home.example/hs/list?krp=mark7&referer2=hscoredll"
                          "&event1=hscore_demo&event2=look_game\""),
              1u);
    EXPECT_EQ(Count(page, "src=\"file:///opt/games/demo//KRHSImages/top.png\""), 1u);
    EXPECT_EQ(fake.pageFiles, (std::vector<std::string>{PagePath()}));
    EXPECT_EQ(fake.openedUrls, (std::vector<std::string>{"file://" + PagePath()}));
    EXPECT_EQ(fake.openedUrls[0].rfind("file:///", 0), 0u);
    EXPECT_TRUE(fake.boxes.empty());

    // The next call replaces the file and opens it again.
    CopyText(Settings().DMark, sizeof Settings().DMark, "m2");
    KRHScoreLook();
    EXPECT_EQ(Count(PageText(), "krp=m2&"), 1u);
    EXPECT_EQ(Count(PageText(), "<html>"), 1u);
    EXPECT_EQ(fake.openedUrls.size(), 2u);
}

TEST_F(PageDisplayTest, PagesShowOnlyWithSettingsAndWithoutSendDisable) {
    struct Case {
        bool sendDisable;
        bool settingsOk;
    };
    for (const Case& c : {Case{false, true}, Case{true, true}, Case{false, false},
                          Case{true, false}}) {
        SCOPED_TRACE(std::to_string(c.sendDisable) + std::to_string(c.settingsOk));
        Settings().SendDisable = c.sendDisable;
        Settings().SettingsOk = c.settingsOk;
        fake.hiddenResources = {"HSCOREDLLLOOK.HTML"};  // would show a box if it were loaded
        const bool shows = !c.sendDisable && c.settingsOk;
        EXPECT_EQ(KRHScoreSendLookIsPresent(), shows);
        KRHScoreLook();
        EXPECT_EQ(fake.boxes.size(), shows ? 1u : 0u);
        fake.boxes.clear();
        fake.hiddenResources.clear();
        KRHScoreLook();
        EXPECT_EQ(PageWritten(), shows);
        EXPECT_EQ(fake.openedUrls.size(), shows ? 1u : 0u);
        std::filesystem::remove(PagePath());
        fake.openedUrls.clear();
    }

    // The settings key sets it.
    Settings().SettingsOk = true;
    ApplySettingsEntry("SendDisable", "1", nullptr);
    EXPECT_FALSE(KRHScoreSendLookIsPresent());
    ApplySettingsEntry("SendDisable", "0", nullptr);
    EXPECT_TRUE(KRHScoreSendLookIsPresent());
}

TEST_F(PageDisplayTest, ADamagedTemplateShowsTheBoxOnceAndNoPage) {
    ResourceBlock block;
    ASSERT_TRUE(LoadVerifiedResource(block, kLookPageResource));
    const std::string good(reinterpret_cast<const char*>(block.Data()), block.Size());
    ResourceBlock companionBlock;
    ASSERT_TRUE(TemplateResources().Load(companionBlock, "HScoreDllLook.html.crc"));
    const std::string companion(reinterpret_cast<const char*>(companionBlock.Data()), 4);

    std::string changed = good;
    changed[changed.size() / 2] ^= 0x01;
    struct Case {
        const char* what;
        std::map<std::string, std::string> replaced;
        std::vector<std::string> hidden;
    };
    for (const Case& c : {
             Case{"one byte changed", {{"HSCOREDLLLOOK.HTML", changed}}, {}},
             Case{"no companion", {}, {"HSCOREDLLLOOK.HTML.CRC"}},
             Case{"companion of 3 bytes", {{"HSCOREDLLLOOK.HTML.CRC", companion.substr(0, 3)}}, {}},
             Case{"companion of 5 bytes", {{"HSCOREDLLLOOK.HTML.CRC", companion + "x"}}, {}},
             Case{"no template", {}, {"HSCOREDLLLOOK.HTML"}},
         }) {
        SCOPED_TRACE(c.what);
        fake.resources = c.replaced;
        fake.hiddenResources = c.hidden;
        fake.boxes.clear();
        KRHScoreLook();
        ASSERT_EQ(fake.boxes.size(), 1u);
        EXPECT_EQ(fake.boxes[0].text, kBrokenResourcesMessage);
        EXPECT_EQ(fake.boxes[0].text, "Broken dll - can't load resources");
        EXPECT_EQ(fake.boxes[0].caption, "Velmora HScore error");
        EXPECT_TRUE(fake.pageFiles.empty());
        EXPECT_TRUE(fake.openedUrls.empty());
        EXPECT_FALSE(PageWritten());
    }
}

TEST_F(PageDisplayTest, AReadOnlyPageFileIsNotReplacedAndNothingIsShown) {
    const std::string path = scratch.Write("kr_hscore.html", "old page");
    ASSERT_EQ(chmod(path.c_str(), 0444), 0);
    KRHScoreLook();
    EXPECT_TRUE(fake.openedUrls.empty());
    EXPECT_TRUE(fake.boxes.empty());
    EXPECT_EQ(PageText(), "old page");
}

TEST_F(PageDisplayTest, AnUnknownTemporaryFolderShowsNothing) {
    fake.tempFolder = std::string(kMaxPath + 40, 'a');  // does not fit: TempFolder fails
    KRHScoreLook();
    EXPECT_TRUE(fake.pageFiles.empty());
    EXPECT_TRUE(fake.openedUrls.empty());
    EXPECT_TRUE(fake.boxes.empty());
}

TEST_F(PageDisplayTest, PagePathAndUrlAreBuiltWithinTheirBounds) {
    fake.pageFileRedirect = scratch / "redirected.html";

    // A temporary folder of characters that a URL path must encode: each
    // is percent-encoded in the URL only (Windows, whose URL keeps the path
    // with forward slashes, is checked by the Wine test of the pages).
    fake.tempFolder = "C:\\Documents and Settings\\me\\Temp\\";
    KRHScoreLook();
    ASSERT_EQ(fake.pageFiles.size(), 1u);
    EXPECT_EQ(fake.pageFiles[0], "C:\\Documents and Settings\\me\\Temp\\kr_hscore.html");
    EXPECT_EQ(fake.openedUrls,
              (std::vector<std::string>{
                  "file://C%3A%5CDocuments%20and%20Settings%5Cme%5CTemp%5Ckr_hscore.html"}));

    // The longest page path that fits (kMaxPath - 1 characters), every byte
    // of it encoded, gives an uncut URL.
    fake.pageFiles.clear();
    fake.openedUrls.clear();
    fake.tempFolder = "/" + std::string(kMaxPath - 17, '%') + "/";  // + 14 characters
    KRHScoreLook();
    ASSERT_EQ(fake.pageFiles.size(), 1u);
    EXPECT_EQ(fake.pageFiles[0].size(), kMaxPath - 1);
    std::string encoded;
    for (std::size_t i = 0; i < kMaxPath - 17; ++i) encoded += "%25";
    EXPECT_EQ(fake.openedUrls,
              (std::vector<std::string>{"file:///" + encoded + "/kr_hscore.html"}));

    // One character more does not fit: no page.
    fake.pageFiles.clear();
    fake.openedUrls.clear();
    fake.tempFolder.insert(1, "e");
    KRHScoreLook();
    EXPECT_TRUE(fake.pageFiles.empty());
    EXPECT_TRUE(fake.openedUrls.empty());
    EXPECT_TRUE(fake.boxes.empty());
}

}  // namespace
}  // namespace hs
