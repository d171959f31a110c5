/*
 * Runs the score send against a fake platform and checks what the player would see: an opened
 * page, an error box or nothing. The fixture signs simple templates into the fake's resources; a
 * test then builds a table, starts the send and reads the page, URLs and boxes that the fake
 * recorded. The program also replaces the global allocation functions, so that one test can fail
 * each allocation of a send in turn and compare the blocks in use before and after. Those counters
 * are shared by the whole program, so the countdown is armed just around the call under test.
 */
#include <gtest/gtest.h>
#include <zlib.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <new>
#include <string>

#include "HScoreDll.h"
#include "frame/error_box.h"
#include "report/send_operation.h"
#include "report_fixture.h"
#include "scratch_folder.h"

// --- allocation failure on demand -----------------------------------------
// The test program's global allocation functions: they count the blocks in
// use and, when armed, make the n-th allocation from then on fail.
namespace {
std::atomic<long> g_liveBlocks{0};
std::atomic<long> g_failCountdown{0};  // 0: disarmed
std::atomic<bool> g_failed{false};

// fetch_sub returns the value before the decrement: with a countdown of 3, two allocations succeed
// and the third, which sees 1, throws. The counter is then 0, so one arming gives one failure and
// allocations made while handling it succeed.
void* Allocate(std::size_t size) {
    if (g_failCountdown.load() > 0 && g_failCountdown.fetch_sub(1) == 1) {
        g_failed = true;
        throw std::bad_alloc();
    }
    // malloc(0) may return null, which the next line would take for a failure, so an empty request
    // asks for one byte.
    void* block = std::malloc(size ? size : 1);
    if (!block) throw std::bad_alloc();
    ++g_liveBlocks;
    return block;
}
void Release(void* block) noexcept {
    // Deleting null is legal and no block was counted for it, so the count must stay as it is.
    if (!block) return;
    --g_liveBlocks;
    std::free(block);
}
}  // namespace

void* operator new(std::size_t size) { return Allocate(size); }
void* operator new[](std::size_t size) { return Allocate(size); }
// The nothrow forms share the countdown, so an injected failure also reaches code that tests for
// null. The exception has to be caught here, because one leaving a noexcept function ends the
// program.
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
    try {
        return Allocate(size);
    } catch (...) {
        return nullptr;
    }
}
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept {
    try {
        return Allocate(size);
    } catch (...) {
        return nullptr;
    }
}
void operator delete(void* block) noexcept { Release(block); }
void operator delete[](void* block) noexcept { Release(block); }
void operator delete(void* block, std::size_t) noexcept { Release(block); }
void operator delete[](void* block, std::size_t) noexcept { Release(block); }

namespace hs {
namespace {

class SendOperationTest : public test::ReportTest {
protected:
    void SetUp() override {
        ReportTest::SetUp();
        Settings().SettingsOk = true;
        Settings().SendDisable = false;
        CopyText(Settings().GName, sizeof Settings().GName, "puzzle");
        CopyText(Settings().GameVer, sizeof Settings().GameVer, "2.0");
        // Simple signed page templates, so that the page shows what the
        // send put into it.
        Sign("HScoreSend.htm", "DATA=%HTML_DATA%;");
        Sign("HScoreDllEmpty.html", "EMPTY[%GNAME%]");
    }

    // Stores the bytes under the upper-case name and their checksum under that name plus ".CRC".
    // Replacing the bytes later without calling this again leaves a checksum that no longer
    // matches.
    void Sign(const std::string& name, const std::string& bytes) {
        const std::string upper = test::MemoryPlatform::Upper(name.c_str());
        fake.resources[upper] = bytes;
        fake.resources[upper + ".CRC"] = test::LittleEndian32(test::ReferenceChecksum(bytes));
    }
    void Hide(const std::string& name) {
        fake.hiddenResources.push_back(test::MemoryPlatform::Upper(name.c_str()));
    }
    // The score sits at index 1 in both directions, so a search that looked no further than the
    // first mode or the first rank would miss it.
    void TableWithOneScoreInModeOne() {
        BuildTable(2, 2);
        WriteScore(Slot(1, 1), 40);
    }

    bool NothingShown() const {
        return !PageWritten() && fake.openedUrls.empty() && fake.boxes.empty();
    }

    // The packet from the simple send page.
    std::string Packet() const {
        // Of "DATA=abc;", nine characters, this returns the three from index 5. A page of another
        // shape gives an empty text, and testing the size first keeps back() off an empty string.
        const std::string page = PageText();
        if (page.size() < 6 || page.compare(0, 5, "DATA=") != 0 || page.back() != ';') return "";
        return page.substr(5, page.size() - 6);
    }
};

TEST_F(SendOperationTest, OneScoreInAnyModeShowsTheSendPageWithTheSignedReport) {
    TableWithOneScoreInModeOne();
    const std::string report = Report();
    KRHScoreSend();

    EXPECT_TRUE(fake.boxes.empty());
    ASSERT_EQ(fake.openedUrls, (std::vector<std::string>{"file://" + PagePath()}));
    const std::string packet = Packet();
    // Must hold before the substr below, which throws when its start lies past the end. A zlib
    // stream that begins 0x78 0x9C reads "eJ" in Base64.
    ASSERT_GT(packet.size(), 32u);
    EXPECT_EQ(packet.substr(32, 2), "eJ");
    // The page's packet is the one BuildUploadPacket makes of the report.
    PageData expected;
    ASSERT_TRUE(BuildUploadPacket(reinterpret_cast<const unsigned char*>(report.data()),
                                  static_cast<std::uint32_t>(report.size()), expected));
    EXPECT_EQ(packet, std::string(reinterpret_cast<const char*>(expected.Packet),
                                  expected.PacketLength));
    EXPECT_NE(report.find("<Points>40</Points>"), std::string::npos);
    EXPECT_TRUE(fake.openPageFiles.empty());
}

TEST_F(SendOperationTest, TheEmbeddedSendPageCarriesThePacketInItsHiddenField) {
    fake.resources.clear();  // the library's own templates
    TableWithOneScoreInModeOne();
    KRHScoreSend();
    ASSERT_EQ(fake.openedUrls.size(), 1u);
    const std::string packet = test::Between(PageText(), "name=\"Data2\" value=\"", "\"");
    // Base64 comes in groups of four characters, and the 32 in front are a multiple of four too,
    // so the whole length must divide by four.
    EXPECT_EQ(packet.size() % 4, 0u);
    ASSERT_GT(packet.size(), 32u);
    EXPECT_EQ(packet.find_first_not_of(
                  "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/="),
              std::string::npos);
    EXPECT_EQ(packet.substr(32, 2), "eJ");
}

TEST_F(SendOperationTest, ATableWithoutScoresShowsTheEmptyPageAndBuildsNoReport) {
    BuildTable(3, 2);
    // A send that needed either hidden template would show the error box, so the empty box list
    // below proves that both were left alone.
    Hide("HScoreData.xml");  // not even looked at
    Hide("HScoreSend.htm");
    KRHScoreSend();
    EXPECT_TRUE(fake.boxes.empty());
    EXPECT_EQ(fake.openedUrls.size(), 1u);
    EXPECT_EQ(PageText(), "EMPTY[puzzle]");
    EXPECT_EQ(fake.userKeyOpens, 0);  // no machine identifier fetched

    // Before any table was built there is no score either.
    Table().Destroy();
    KRHScoreSend();
    EXPECT_EQ(fake.openedUrls.size(), 2u);
    EXPECT_EQ(PageText(), "EMPTY[puzzle]");
}

TEST_F(SendOperationTest, SendDisableOrNoSettingsDoNothingAtAll) {
    TableWithOneScoreInModeOne();
    Settings().SendDisable = true;
    KRHScoreSend();
    EXPECT_TRUE(NothingShown());
    // An empty table leads to a different page than one with scores, so SendDisable has to stop
    // both paths.
    BuildTable(1, 1);  // and with nothing to send
    KRHScoreSend();
    EXPECT_TRUE(NothingShown());

    Settings().SendDisable = false;
    Settings().SettingsOk = false;
    TableWithOneScoreInModeOne();
    KRHScoreSend();
    EXPECT_TRUE(NothingShown());
    Hide("HScoreSend.htm");  // not even a broken template is noticed
    KRHScoreSend();
    EXPECT_TRUE(NothingShown());
    EXPECT_EQ(fake.userKeyOpens, 0);
}

TEST_F(SendOperationTest, ADamagedTemplateShowsTheBrokenDllBoxOnceAndNoPage) {
    struct Case {
        const char* what;
        std::vector<std::string> hidden;
        bool changeReport;
        // Selects the path: with a score the send needs the send page and the report template,
        // without one it needs the empty page.
        bool withScore;
    };
    const Case cases[] = {
        {"send page missing", {"HScoreSend.htm"}, false, true},
        {"report template missing", {"HScoreData.xml"}, false, true},
        {"report companion missing", {"HScoreData.xml.crc"}, false, true},
        {"report template changed", {}, true, true},
        {"both missing", {"HScoreSend.htm", "HScoreData.xml"}, false, true},
        {"empty page missing", {"HScoreDllEmpty.html"}, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        fake.hiddenResources.clear();
        fake.boxes.clear();
        // Drops the altered template of an earlier case, so that the library's own one is found
        // again.
        fake.resources.erase("HSCOREDATA.XML");
        for (const std::string& name : c.hidden) Hide(name);
        if (c.changeReport) {
            // One byte changed after the companion was computed.
            ResourceBlock block;
            ASSERT_TRUE(LoadVerifiedResource(block, kReportTemplateName));
            std::string bytes(reinterpret_cast<const char*>(block.Data()), block.Size());
            // "Points" becomes "points": the length stays the same, so it is the checksum that
            // gives the change away.
            bytes[bytes.find("Points")] = 'p';
            fake.resources["HSCOREDATA.XML"] = bytes;
        }
        if (c.withScore)
            TableWithOneScoreInModeOne();
        else
            BuildTable(1, 1);
        KRHScoreSend();
        // One box even when both templates are missing: the send has to stop at the first failure.
        ASSERT_EQ(fake.boxes.size(), 1u);
        EXPECT_EQ(fake.boxes[0].text, "Broken dll - can't load resources");
        EXPECT_EQ(fake.boxes[0].caption, "Velmora HScore error");
        EXPECT_FALSE(PageWritten());
        EXPECT_TRUE(fake.openedUrls.empty());
    }
}

// Has the parameters of zlib's compress and reports a full output buffer without writing anything.
int FailingCompressor(unsigned char*, unsigned long*, const unsigned char*, unsigned long) {
    return Z_BUF_ERROR;
}

TEST_F(SendOperationTest, AFailedCompressionOrDigestAbandonsTheSendSilently) {
    TableWithOneScoreInModeOne();
    SendScores(FailingCompressor);
    EXPECT_TRUE(NothingShown());
    fake.md5Fails = true;
    SendScores();
    EXPECT_TRUE(NothingShown());
    fake.md5Fails = false;
    // With both faults gone the same table is sent, so the failed attempts left nothing behind
    // that blocks a later send.
    SendScores();
    EXPECT_EQ(fake.openedUrls.size(), 1u);
}

TEST_F(SendOperationTest, AFailedAllocationAnywhereAbandonsTheSendSilentlyAndKeepsNothing) {
    fake.resources.clear();  // the library's own templates and tables
    TableWithOneScoreInModeOne();
    WriteScore(Slot(0, 0), 7);
    // One send first, so that the recorders of the fake platform hold all
    // the room they will need.
    KRHScoreSend();
    ASSERT_EQ(fake.openedUrls.size(), 1u);
    int failures = 0;
    // If a send makes 12 allocations, rounds 1 to 12 fail one each, and round 13 finds its
    // countdown unreached and ends the loop.
    for (long n = 1;; ++n) {
        // Stops the loop if sends keep failing for good.
        ASSERT_LT(n, 100000);
        std::filesystem::remove(PagePath());
        fake.openedUrls.clear();
        fake.diagnostics.clear();
        // clear() keeps the capacity, and that block would distort the count taken next.
        fake.diagnostics.shrink_to_fit();
        const long before = g_liveBlocks.load();
        g_failed = false;
        g_failCountdown = n;
        KRHScoreSend();
        // Disarmed at once, or a countdown that was not reached would strike the test's own
        // allocations.
        g_failCountdown = 0;
        // Each abandoned send is one line for the developer (held by the
        // recorder, not by the library).
        const std::size_t lines = fake.diagnostics.size();
        fake.diagnostics.clear();
        fake.diagnostics.shrink_to_fit();
        const long after = g_liveBlocks.load();
        if (!g_failed) {
            // The n-th allocation was never reached: the send went through.
            EXPECT_EQ(fake.openedUrls.size(), 1u);
            break;
        }
        ++failures;
        SCOPED_TRACE("allocation " + std::to_string(n) + " failed");
        EXPECT_TRUE(fake.openedUrls.empty());
        EXPECT_TRUE(fake.boxes.empty());
        EXPECT_EQ(lines, 1u);
        // Equal counts mean that the abandoned send released each block it had taken.
        EXPECT_EQ(after, before);
        // No page file is left open.
        EXPECT_TRUE(fake.openPageFiles.empty());
        // Keeps a file left open in one round from being reported again in the next.
        fake.openPageFiles.clear();
    }
    // Without this the test would pass in its first round if the send's allocations bypassed the
    // functions above.
    EXPECT_GT(failures, 5);
}

}  // namespace
}  // namespace hs
