/*
 * Drives the exported current-game functions and then looks inside the shared CurrentGame entry to
 * see what they recorded. A new game takes checksums of the host files and the game id, limits the
 * mode to the rows of the score table and starts the logs afresh; later calls change score, lives
 * and level. The entry and the table are global, so the fixture resets both before each test, and
 * the fake clock makes the logged times predictable.
 */
#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <string>

#include "HScoreDll.h"
#include "score/activity_monitor.h"
#include "score/current_game.h"
#include "score/hscore_table.h"
#include "scratch_folder.h"
#include "tests/support/memory_platform.h"

namespace hs {
namespace {

// The current-game exports against a fake clock, with the host executable,
// the library file and the current folder in a scratch folder.
class CurrentGameTest : public ::testing::Test {
protected:
    void SetUp() override {
        fake().tick = 20000;
        fake().executablePath = scratch.Write("bin/game.exe", "MZ the host program");
        fake().modulePath = scratch.Write("bin/HScoreDll.dll", "MZ the library file");
        Table().Build(5, 3, nullptr);
        // The entry outlives each test, so without this reset a score or log from the previous
        // test would leak into the next.
        ResetEntry(CurrentGame(), nullptr, 0, 0, 0, 0, 0, nullptr);
    }
    void TearDown() override { Table().Destroy(); }
    test::MemoryPlatform& fake() { return platform.fake; }
    const FixedBlock& game() { return CurrentGame().Fixed; }

    test::ScopedMemoryPlatform platform;
    test::ScratchFolder scratch;
    // Declared after scratch because its initializer uses that folder's path; members are built in
    // declaration order and destroyed in reverse.
    test::ScopedCurrentFolder current{scratch.Path()};
};

TEST_F(CurrentGameTest, GameNew3ChecksumsTheHostFilesAndTheGameId) {
    // Written to the scratch root, which is the current folder, while the program and library
    // files lie in bin.
    scratch.Write("HScoreDll.ini", "GName=Test\r\n");
    const std::string id(40, 'x');
    KRHScoreGameNew3(id.c_str(), 3, 1);

    EXPECT_EQ(game().ExeChecksum, test::ReferenceChecksum("MZ the host program"));
    EXPECT_EQ(game().LibraryChecksum, test::ReferenceChecksum("MZ the library file"));
    EXPECT_EQ(game().IniChecksum, test::ReferenceChecksum("GName=Test\r\n"));
    // All 40 characters are checksummed; the field keeps the first 32.
    EXPECT_EQ(game().GameIdChecksum, test::ReferenceChecksum(id));
    // The length is given explicitly because an id of 32 or more characters fills the field and
    // leaves no room for a terminating zero.
    EXPECT_EQ(std::string(game().GameId, sizeof game().GameId), std::string(32, 'x'));
    EXPECT_EQ(game().Mode, 1u);
    EXPECT_EQ(KRHScoreGameScoreGet(), 0);
    EXPECT_EQ(KRHScoreGameLifesGet(), 3);
}

TEST_F(CurrentGameTest, GameNew3GivesZeroForWhatItCannotRead) {
    // The settings file lies beside the library, not in the current folder;
    // the library file is missing; no game id.
    scratch.Write("bin/HScoreDll.ini", "GName=Test\r\n");
    fake().modulePath = (scratch.Path() / "bin" / "missing.dll").string();
    // A null id is accepted: its checksum is 0 and the id field is all zeros.
    KRHScoreGameNew3(nullptr, 1, 0);
    EXPECT_EQ(game().IniChecksum, 0u);
    EXPECT_EQ(game().LibraryChecksum, 0u);
    EXPECT_EQ(game().GameIdChecksum, 0u);
    // One file that cannot be read must not stop the others from being checksummed.
    EXPECT_NE(game().ExeChecksum, 0u);
    const char zeros[32] = {};
    EXPECT_EQ(std::memcmp(game().GameId, zeros, 32), 0);

    KRHScoreGameNew3("", 1, 0);
    EXPECT_EQ(game().GameIdChecksum, 0u);

    // Paths that cannot be taken count as empty paths.
    struct NoPaths : test::MemoryPlatform {
        // The two overrides cover both ways of having no path: a call that fails, and one that
        // succeeds with an empty string.
        bool ExecutablePath(char*, std::size_t) override { return false; }
        bool ModulePath(ModuleHandle, char* out, std::size_t size) override {
            if (size) out[0] = '\0';
            return true;
        }
    } noPaths;
    // noPaths is a local object, so the previous platform has to be put back before the test ends.
    Platform* previous = SetPlatform(&noPaths);
    KRHScoreGameNew3("id", 1, 0);
    SetPlatform(previous);
    EXPECT_EQ(game().ExeChecksum, 0u);
    EXPECT_EQ(game().LibraryChecksum, 0u);
    EXPECT_EQ(DecodeLives(CurrentGame().LivesLog[0]), 1);  // the game still starts
}

TEST_F(CurrentGameTest, GameNew3ClampsTheModeToTheTableRows) {
    struct Case {
        std::uint32_t rows;  // 0: no table built
        unsigned int mode;
        std::uint32_t stored;
    };
    // With a table the highest stored mode is rows - 1, so mode 3 of 3 rows becomes 2. Without a
    // table there is no limit to apply and the mode is kept as given.
    const Case cases[] = {
        {3, 0, 0}, {3, 2, 2}, {3, 3, 2}, {3, 0xFFFFFFFFu, 2}, {1, 5, 0}, {0, 7, 7},
        {0, 0xFFFFFFFFu, 0xFFFFFFFFu},
    };
    for (const Case& c : cases) {
        if (c.rows)
            Table().Build(1, c.rows, nullptr);
        else
            Table().Destroy();
        KRHScoreGameNew3("id", 1, c.mode);
        EXPECT_EQ(game().Mode, c.stored) << c.rows << " " << c.mode;
    }
}

TEST_F(CurrentGameTest, GameNew3StartsAFreshGameWithOneLivesRecord) {
    HScoreEntry& g = CurrentGame();
    // These calls and assignments leave something in each place that the new game is expected to
    // clear.
    KRHScoreGameScoreAdd(70);
    KRHScoreLvlNew(4);
    g.Fixed.ActiveTimeMs = 5000;
    g.Fixed.KeyCount = 9;
    g.Fixed.MouseTravel = 9;
    g.Fixed.MouseClicks = 9;

    fake().tick = 30000;
    KRHScoreGameNew3("abc", 3, 0);
    EXPECT_EQ(g.Fixed.ActiveTimeMs, 0u);
    EXPECT_EQ(g.Fixed.KeyCount, 0u);
    EXPECT_EQ(g.Fixed.MouseTravel, 0u);
    EXPECT_EQ(g.Fixed.MouseClicks, 0u);
    EXPECT_EQ(g.Fixed.LevelLogCount, 0u);
    EXPECT_TRUE(g.ScoreSteps.empty());
    ASSERT_EQ(g.Fixed.LivesLogCount, 1u);
    EXPECT_EQ(DecodeLives(g.LivesLog[0]), 3);
    EXPECT_EQ(DecodeScore(g.LivesLog[0]), 0);
    // The time equals the raw tick, so a fresh game adds no offset to its log times.
    EXPECT_EQ(g.LivesLog[0].Time, 30000u);
    // The active-time clock restarted at the game start.
    EXPECT_EQ(ActivityMonitor().LastActivityTick, 30000u);
}

TEST_F(CurrentGameTest, ScoreExportsClampAndRecord) {
    KRHScoreGameNew3("id", 3, 0);
    HScoreEntry& g = CurrentGame();
    KRHScoreGameScoreAdd(5);
    KRHScoreGameScoreAdd(-10);
    EXPECT_EQ(KRHScoreGameScoreGet(), 0);
    // 5 - 10 is clamped to 0, and the recorded step is the real change from 5 to 0, that is -5 and
    // not -10.
    EXPECT_EQ(g.ScoreSteps, (StatMap{{-5, 1}, {5, 1}}));

    KRHScoreGameScoreSet(0);  // unchanged: nothing recorded
    // Setting a score does not clamp, unlike adding, so -1 stays and counts as a step of -1.
    KRHScoreGameScoreSet(-1);
    EXPECT_EQ(KRHScoreGameScoreGet(), -1);
    EXPECT_EQ(g.ScoreSteps, (StatMap{{-5, 1}, {-1, 1}, {5, 1}}));

    // The key kept with the score must differ once a new value is stored.
    const std::uint32_t key = g.Fixed.Score.Key;
    KRHScoreGameScoreAdd(0);  // -1 + 0 clamps to 0: a change of +1
    EXPECT_EQ(KRHScoreGameScoreGet(), 0);
    EXPECT_NE(g.Fixed.Score.Key, key);

    KRHScoreGameScoreSet(INT_MAX);
    KRHScoreGameScoreAdd(1);  // wraps negative, clamps to 0
    EXPECT_EQ(KRHScoreGameScoreGet(), 0);
}

TEST_F(CurrentGameTest, LivesAndLevelExportsAppendRecords) {
    KRHScoreGameNew3("id", 2, 0);
    HScoreEntry& g = CurrentGame();
    KRHScoreGameScoreAdd(30);
    // 2 - 5 = -3 is clamped to 0. The next call adds 0 and still appends a record, so lives are
    // logged even when they do not change.
    KRHScoreGameLifesAdd(-5);
    EXPECT_EQ(KRHScoreGameLifesGet(), 0);
    KRHScoreGameLifesAdd(0);
    KRHScoreGameLifesSet(-2);
    EXPECT_EQ(KRHScoreGameLifesGet(), -2);
    // -2 + INT_MIN is -2147483650, which wraps to 2147483646, or INT_MAX - 1.
    KRHScoreGameLifesAdd(INT_MIN);  // wraps positive, is kept
    EXPECT_EQ(KRHScoreGameLifesGet(), INT_MAX - 1);
    // One record from the start of the game plus one for each of the four lives calls.
    ASSERT_EQ(g.Fixed.LivesLogCount, 5u);
    const std::int32_t expected[] = {2, 0, 0, -2, INT_MAX - 1};
    for (int i = 0; i < 5; ++i) EXPECT_EQ(DecodeLives(g.LivesLog[i]), expected[i]);
    EXPECT_EQ(DecodeScore(g.LivesLog[4]), 30);

    fake().tick = 21000;
    KRHScoreLvlNew(3);
    ASSERT_EQ(g.Fixed.LevelLogCount, 1u);
    EXPECT_EQ(g.LevelLog[0].Level, 3);
    EXPECT_EQ(g.LevelLog[0].Lives, INT_MAX - 1);
    EXPECT_EQ(g.LevelLog[0].Score, 30);
    // The log time is the tick plus the entry's time base, added as unsigned 32-bit values so that
    // a negative base also works.
    EXPECT_EQ(g.LevelLog[0].Time, 21000u + static_cast<std::uint32_t>(g.LevelTimeBase));
}

}  // namespace
}  // namespace hs
