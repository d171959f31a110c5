/*
 * Feeds key and mouse events to the activity monitor's handlers on a fake clock and checks what
 * they add to the current game: key repeats, cursor travel, button releases and active time. Most
 * tests go through the Windows translation; the last one reports events as a Linux host would. The
 * monitor and the current game are shared by the whole process, so the fixture resets the counters
 * and restarts the monitor for each test. The fake platform has to be in place before the monitor
 * starts and until it has stopped. Fixture tests begin at tick 50000 with the cursor at (100,
 * 100).
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/win32/input_translation.h"
#include "score/activity_monitor.h"
#include "score/current_game.h"
#include "tests/support/memory_platform.h"

namespace hs {
namespace {

constexpr std::uint32_t kMouseMove = 0x0200;
constexpr std::uint32_t kLeftDown = 0x0201;
constexpr std::uint32_t kLeftUp = 0x0202;
constexpr std::uint32_t kLeftDoubleClick = 0x0203;
constexpr std::uint32_t kRightDown = 0x0204;
constexpr std::uint32_t kRightUp = 0x0205;
constexpr std::uint32_t kMiddleUp = 0x0208;
constexpr std::uint32_t kWheel = 0x020A;
constexpr std::uint32_t kExtraButtonUp = 0x020C;
constexpr std::uint32_t kNonClientLeftUp = 0x00A2;

// In the keystroke flags Windows passes, bit 30 says the key was already down and bit 31 that it
// is being released. A repeat therefore has bit 30 set and bit 31 clear.
constexpr std::uint32_t kWasDown = 1u << 30;
constexpr std::uint32_t kReleasing = 1u << 31;

// The monitor's handlers, fed what the Windows hooks hand over (window
// messages, keystroke flags) through the Windows layer's translation.
void Mouse(std::uint32_t message, std::int32_t x, std::int32_t y) {
    MouseHandler(win32::MouseEventOf(message, x, y));
}
void Key(std::uint32_t flags) { KeyHandler(win32::KeyEventOf(flags)); }

// What a Linux host reports through the exports.
void ReportMouse(std::int32_t x, std::int32_t y, bool released) {
    MouseEvent event;
    event.kind = released ? MouseEvent::Kind::ButtonRelease : MouseEvent::Kind::Position;
    event.x = x;
    event.y = y;
    Sys().ReportMouseEvent(event);
}
void ReportKey(bool repeated) { Sys().ReportKeyEvent(repeated ? KeyEvent::Repeat : KeyEvent::Press); }

// A fake clock plus thread hooks that only record what was installed.
class HookPlatform : public test::MemoryPlatform {
public:
    // Installs and removals in the order they happen, so that a test can compare the sequence as
    // well as the number.
    std::vector<std::string> calls;
    KeyHandler key = nullptr;
    MouseHandler mouse = nullptr;
    bool keyboardFails = false;
    std::int32_t cursorX = 100;
    std::int32_t cursorY = 100;
    // Only the addresses of the two tokens matter: they give two distinct handles that are not
    // null, and RemoveHook tells the hooks apart by them.
    int keyboardToken = 0;
    int mouseToken = 0;

    HookHandle InstallKeyboardHook(KeyHandler handler) override {
        calls.push_back("install keyboard");
        // The attempt is logged before it fails, and the handler stays unset, as no hook exists to
        // call it.
        if (keyboardFails) return nullptr;
        key = handler;
        return test::AsHandle<HookHandle>(&keyboardToken);
    }
    HookHandle InstallMouseHook(MouseHandler handler) override {
        calls.push_back("install mouse");
        mouse = handler;
        return test::AsHandle<HookHandle>(&mouseToken);
    }
    void RemoveHook(HookHandle hook) override {
        // A handle this fake never gave out is logged as "remove unknown", which makes a
        // comparison of the calls fail instead of passing unnoticed.
        calls.push_back(hook == test::AsHandle<HookHandle>(&keyboardToken) ? "remove keyboard"
                        : hook == test::AsHandle<HookHandle>(&mouseToken) ? "remove mouse"
                                               : "remove unknown");
    }
    void CursorPos(std::int32_t* x, std::int32_t* y) override {
        *x = cursorX;
        *y = cursorY;
    }
};

class ActivityMonitorTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The fake goes in first, because starting the monitor installs hooks and reads the cursor
        // and the clock through the current platform.
        previous_ = SetPlatform(&fake);
        fake.tick = 50000;
        // The current game outlives a single test, so counts left by an earlier one have to go.
        ResetEntry(CurrentGame(), nullptr, 0, 0, 0, 0, 0, nullptr);
        StartActivityMonitor();
        // Drops the two installs made just above; a test then sees only the calls it causes
        // itself.
        fake.calls.clear();
    }
    void TearDown() override {
        // The hooks are removed while the fake that issued their handles is still the platform. In
        // the other order the previous platform would be handed handles it does not know.
        StopActivityMonitor();
        SetPlatform(previous_);
    }
    // Returns a reference into the current game, so each call reads the live counters, also after
    // a test has reset the entry.
    const FixedBlock& counters() { return CurrentGame().Fixed; }

    HookPlatform fake;

private:
    Platform* previous_ = nullptr;
};

TEST_F(ActivityMonitorTest, StartInstallsEachHookOnceKeyboardFirst) {
    StopActivityMonitor();
    EXPECT_EQ(fake.calls, (std::vector<std::string>{"remove keyboard", "remove mouse"}));
    EXPECT_EQ(ActivityMonitor().KeyboardHook, nullptr);
    EXPECT_EQ(ActivityMonitor().MouseHook, nullptr);
    // The first stop cleared both handles, so this one makes no platform call and the log stays at
    // two entries.
    StopActivityMonitor();  // nothing left to remove
    EXPECT_EQ(fake.calls.size(), 2u);

    fake.calls.clear();
    StartActivityMonitor();
    EXPECT_EQ(fake.calls, (std::vector<std::string>{"install keyboard", "install mouse"}));
    EXPECT_EQ(fake.key, &KeyHandler);
    EXPECT_EQ(fake.mouse, &MouseHandler);

    // A second start installs nothing more but reads the cursor and the
    // clock again.
    fake.calls.clear();
    // Both values differ from those of SetUp (100 and 50000), which shows that the second start
    // really read them again.
    fake.cursorX = 7;
    fake.tick = 60000;
    StartActivityMonitor();
    EXPECT_TRUE(fake.calls.empty());
    EXPECT_EQ(ActivityMonitor().LastCursorX, 7);
    EXPECT_EQ(ActivityMonitor().LastActivityTick, 60000u);
}

TEST_F(ActivityMonitorTest, AHookThatFailsIsTriedAgainOnTheNextStart) {
    StopActivityMonitor();
    fake.calls.clear();
    fake.keyboardFails = true;
    fake.diagnostics.clear();
    StartActivityMonitor();
    EXPECT_EQ(ActivityMonitor().KeyboardHook, nullptr);
    // The two hooks are independent: a keyboard hook that fails does not keep the mouse hook from
    // being installed.
    EXPECT_NE(ActivityMonitor().MouseHook, nullptr);
    ASSERT_EQ(fake.diagnostics.size(), 1u);
    // rfind with position 0 matches only at the start, so this checks the prefix and leaves open
    // what follows it in the message.
    EXPECT_EQ(fake.diagnostics[0].rfind("HScoreDll: library load: cannot watch the keyboard, key repeats are not counted", 0), 0u);

    fake.keyboardFails = false;
    fake.calls.clear();
    StartActivityMonitor();
    // Only the missing hook is asked for; the mouse hook from the failed start is kept and not
    // installed twice.
    EXPECT_EQ(fake.calls, (std::vector<std::string>{"install keyboard"}));
    EXPECT_NE(ActivityMonitor().KeyboardHook, nullptr);
}

TEST_F(ActivityMonitorTest, OnlyRepeatedKeyDownsCount) {
    struct Case {
        std::uint32_t flags;
        std::uint32_t counted;
    };
    const Case cases[] = {
        {0x00000001u, 0},                  // first key-down of a press
        {kWasDown | 0x00000001u, 1},       // auto-repeat
        {kReleasing | kWasDown | 1u, 0},   // release
        {kReleasing | 1u, 0},              // release without previous state
        {kWasDown | 0x001E0001u, 1},       // repeat with scan code bits
    };
    for (const Case& c : cases) {
        // The counter runs on from case to case, so each case is judged by the difference it
        // makes.
        const std::uint32_t before = counters().KeyCount;
        Key(c.flags);
        EXPECT_EQ(counters().KeyCount - before, c.counted) << std::hex << c.flags;
    }
    // Press, three auto-repeats, release: 3.
    ResetEntry(CurrentGame(), nullptr, 0, 0, 0, 0, 0, nullptr);
    // The press adds 0, the three repeats add 1 each and the release adds 0.
    Key(1u);
    for (int i = 0; i < 3; ++i) Key(kWasDown | 1u);
    Key(kReleasing | kWasDown | 1u);
    EXPECT_EQ(counters().KeyCount, 3u);
}

TEST_F(ActivityMonitorTest, MouseTravelIsTheChebyshevDistance) {
    // The first notification measures from the cursor read at start (100, 100).
    Mouse(kMouseMove, 103, 96);
    // From (100, 100) to (103, 96) the cursor moves 3 across and 4 up; the larger of the two
    // counts, not their sum of 7.
    EXPECT_EQ(counters().MouseTravel, 4u);
    Mouse(kMouseMove, 108, 91);
    // 5 in both directions adds 5, not 10: 4 + 5 = 9.
    EXPECT_EQ(counters().MouseTravel, 9u);
    Mouse(kMouseMove, 108, 91);
    EXPECT_EQ(counters().MouseTravel, 9u);
    Mouse(kMouseMove, -2, 95);
    // From (108, 91) to (-2, 95) is 110 across and 4 down, so 9 + 110 = 119. Negative coordinates
    // are ordinary input, as on a screen left of the main one.
    EXPECT_EQ(counters().MouseTravel, 119u);
    EXPECT_EQ(ActivityMonitor().LastCursorX, -2);
    EXPECT_EQ(ActivityMonitor().LastCursorY, 95);
    // The differences are 32-bit: a difference of -2^31 counts 2^31 (its
    // magnitude is taken without overflow), and one beyond the 32-bit range
    // wraps (INT32_MAX - INT32_MIN is -1).
    Mouse(kMouseMove, 0, 95);
    Mouse(kMouseMove, INT32_MIN, 95);
    // The step from -2 to 0 added 2, which makes the 121; the next step adds 2^31. The sum still
    // fits in the unsigned 32-bit counter.
    EXPECT_EQ(counters().MouseTravel, 121u + 2147483648u);
    Mouse(kMouseMove, INT32_MAX, 95);
    EXPECT_EQ(counters().MouseTravel, 121u + 2147483649u);
    // Movement alone counts no click and credits no active time, however far it goes.
    EXPECT_EQ(counters().MouseClicks, 0u);
    EXPECT_EQ(counters().ActiveTimeMs, 0u);
}

TEST_F(ActivityMonitorTest, OnlyButtonReleasesCountAsClicks) {
    struct Case {
        std::uint32_t message;
        std::uint32_t clicks;
    };
    const Case cases[] = {
        {kLeftUp, 1},     {kRightUp, 1},         {kMiddleUp, 1},    {kLeftDown, 0},
        {kRightDown, 0},  {kLeftDoubleClick, 0}, {kMouseMove, 0},   {kWheel, 0},
        {kExtraButtonUp, 0}, {kNonClientLeftUp, 0},
    };
    for (const Case& c : cases) {
        // Sets the last activity to the current tick, so that a case that counts nothing leaves no
        // interval behind for the next one to credit.
        ResetActivityTick();
        const std::uint32_t start = fake.tick;
        const std::uint32_t before = counters().MouseClicks;
        const std::uint32_t timeBefore = counters().ActiveTimeMs;
        fake.tick += 10;
        // The position is that of the start, which keeps travel out of the picture: only the
        // message decides.
        Mouse(c.message, 100, 100);
        EXPECT_EQ(counters().MouseClicks - before, c.clicks) << std::hex << c.message;
        // Only a counted click credits time.
        EXPECT_EQ(counters().ActiveTimeMs - timeBefore, c.clicks ? 10u : 0u)
            << std::hex << c.message;
        // An event that is not counted must leave the tick alone, or the time before it would be
        // lost to the next counted event.
        EXPECT_EQ(ActivityMonitor().LastActivityTick, c.clicks ? start + 10 : start)
            << std::hex << c.message;
    }
}

TEST_F(ActivityMonitorTest, ADoubleClickCountsTwoReleases) {
    // Windows sends the second press of a double click as a message of its own in place of a
    // button-down. Counting releases gives 2 without treating that message specially.
    for (std::uint32_t m : {kLeftDown, kLeftUp, kLeftDoubleClick, kLeftUp})
        Mouse(m, 100, 100);
    EXPECT_EQ(counters().MouseClicks, 2u);
    EXPECT_EQ(counters().MouseTravel, 0u);
}

TEST_F(ActivityMonitorTest, CreditsTheWholeIntervalOnCountedEventsOnly) {
    // Ten seconds of mouse movement, then one key repeat.
    for (int i = 1; i <= 10; ++i) {
        // The clock runs from 51000 to 60000 while the last activity tick stays at 50000, as moves
        // do not touch it.
        fake.tick = 50000 + 1000 * i;
        Mouse(kMouseMove, 100 + i, 100);
    }
    EXPECT_EQ(counters().ActiveTimeMs, 0u);
    Key(kWasDown);
    // The key repeat credits everything since the last counted event: 60000 - 50000 = 10000.
    EXPECT_EQ(counters().ActiveTimeMs, 10000u);
    EXPECT_EQ(ActivityMonitor().LastActivityTick, 60000u);

    // A reset credits nothing; the next credit counts from it.
    fake.tick = 90000;
    // The 30000 ms since the key repeat are dropped here. Only the 250 ms after the reset are
    // added, giving 10000 + 250.
    ResetActivityTick();
    fake.tick = 90250;
    CreditActiveTime();
    EXPECT_EQ(counters().ActiveTimeMs, 10250u);
}

TEST_F(ActivityMonitorTest, CreditSurvivesTheTickWrapAndTheCounterWraps) {
    fake.tick = 0xFFFFFF00u;
    ResetActivityTick();
    fake.tick = 0x00000100u;
    CreditActiveTime();
    // The unsigned difference is right across the wrap: 0x100 - 0xFFFFFF00 is 0x200 modulo 2^32,
    // or 512.
    EXPECT_EQ(counters().ActiveTimeMs, 512u);

    CurrentGame().Fixed.ActiveTimeMs = 0xFFFFFFF0u;
    fake.tick += 32;
    CreditActiveTime();
    // The counter itself wraps and does not stop at its maximum: 0xFFFFFFF0 + 32 is 16 modulo
    // 2^32.
    EXPECT_EQ(counters().ActiveTimeMs, 16u);
}

TEST_F(ActivityMonitorTest, WritesIntoWhateverTheCurrentGameHolds) {
    Key(kWasDown);
    // A release also carries a position: this one adds 10 to the travel and leaves (110, 100) as
    // the last cursor position.
    Mouse(kLeftUp, 110, 100);
    EXPECT_EQ(counters().KeyCount, 1u);
    ResetEntry(CurrentGame(), nullptr, 0, 0, 0, 0, 0, nullptr);
    EXPECT_EQ(counters().KeyCount, 0u);
    EXPECT_EQ(counters().MouseTravel, 0u);
    // The cursor position is the monitor's own and survives the reset.
    Mouse(kMouseMove, 110, 103);
    // Measured from (110, 100), the distance is 3. Had the reset put the position back to (100,
    // 100), it would be 10.
    EXPECT_EQ(counters().MouseTravel, 3u);
}

// The Linux input path end to end: the events the host reports reach the
// handlers installed by the monitor.
TEST(ActivityMonitorPosixTest, HostEventsReachTheHandlers) {
    test::ScopedMemoryPlatform platform;
    platform.fake.tick = 1000;
    ResetEntry(CurrentGame(), nullptr, 0, 0, 0, 0, 0, nullptr);
    // Reported before the start, so that the monitor takes (10, 10) as the point to measure from.
    ReportMouse(10, 10, false);
    StartActivityMonitor();
    // A second hook of a kind would deliver each event twice, and the key repeat below would count
    // 2.
    StartActivityMonitor();  // still one hook of each kind
    platform.fake.tick = 1400;
    ReportKey(false);
    ReportKey(true);
    ReportMouse(13, 14, false);
    ReportMouse(13, 14, true);
    EXPECT_EQ(CurrentGame().Fixed.KeyCount, 1u);
    // (10, 10) to (13, 14) is 3 and 4, so 4; the release at the same point adds nothing.
    EXPECT_EQ(CurrentGame().Fixed.MouseTravel, 4u);
    EXPECT_EQ(CurrentGame().Fixed.MouseClicks, 1u);
    // The key repeat credits 1400 - 1000 = 400. The click comes at the same tick and adds 0.
    EXPECT_EQ(CurrentGame().Fixed.ActiveTimeMs, 400u);
    StopActivityMonitor();
    // After the stop a reported repeat no longer reaches the handler, so the count stays at 1.
    ReportKey(true);
    EXPECT_EQ(CurrentGame().Fixed.KeyCount, 1u);
}

}  // namespace
}  // namespace hs
