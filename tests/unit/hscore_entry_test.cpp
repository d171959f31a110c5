/*
 * Tests a single HScoreEntry, the record behind both the running game and a table slot. ResetEntry
 * seeds its keys from the tick; the score functions then change the score and feed four
 * histograms, while the lives and level functions append timed records to two growing logs. Times
 * come from the fake platform tick, so a test sets the tick first and then calls the function
 * whose interval or time stamp it checks. The last tests cover copying an entry and continuing its
 * logs after a read.
 */
#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <string>

#include "score/entry_masks.h"
#include "score/hscore_entry.h"
#include "tests/support/memory_platform.h"

namespace hs {
namespace {

// Rotates left by three bits, the step that turns a seed into the key expected after a reset. The
// right shift brings the top three bits back in at the bottom: 0x80000001 becomes 0x0000000C.
std::uint32_t Rotl3(std::uint32_t w) { return (w << 3) | (w >> 29); }

class EntryTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The tick must be set before the reset, which takes the key seeds and LastScoreTick from
        // it. Tests that measure intervals rely on this start at 5000.
        platform.fake.tick = 5000;
        ResetEntry(entry, nullptr, 0, 0, 0, 0, 0, nullptr);
    }
    test::ScopedMemoryPlatform platform;
    HScoreEntry entry;
};

TEST_F(EntryTest, ResetSeedsTheKeysAndStampsTheIdentity) {
    // Fills the entry with leftovers first, so that the zeros checked below prove the reset
    // cleared them.
    entry.Fixed.ActiveTimeMs = 99;
    entry.Fixed.ProcessorMhz = 1234;
    entry.LevelTimeBase = 77;
    entry.LivesTimeBase = 55;
    entry.ScoreSteps[3] = 1;
    SetLives(entry, 4);
    AppendLevelRecord(entry, 2);
    // size() is the allocated room, 10 here, and not the number of records, which is
    // LivesLogCount.
    const std::size_t livesCapacity = entry.LivesLog.size();

    platform.fake.tick = 0x00ABCDEFu;
    const std::string longName(40, 'n');
    ResetEntry(entry, "game-7", 11, 22, 33, 44, 5, longName.c_str());

    const FixedBlock& f = entry.Fixed;
    EXPECT_EQ(f.Score.Key, Rotl3(0x00ABCDEFu));
    // Both keys come from the same tick; the mask is what sets the lives seed apart from the score
    // seed.
    EXPECT_EQ(f.Lives.Key, Rotl3(0x00ABCDEFu ^ kLivesKeySeedMask));
    EXPECT_EQ(ReadScore(entry), 0);
    EXPECT_EQ(ReadLives(entry), 0);
    EXPECT_EQ(f.Mode, 5u);
    EXPECT_EQ(f.LibraryChecksum, 11u);
    EXPECT_EQ(f.IniChecksum, 22u);
    EXPECT_EQ(f.ExeChecksum, 33u);
    EXPECT_EQ(f.GameIdChecksum, 44u);
    EXPECT_EQ(std::string(f.GameId), "game-7");
    // A long name fills all 32 bytes and has no terminator in the field.
    EXPECT_EQ(std::string(f.Name, sizeof f.Name), std::string(32, 'n'));
    EXPECT_EQ(f.ActiveTimeMs, 0u);
    EXPECT_EQ(f.ProcessorMhz, 0u);
    EXPECT_EQ(f.LivesLogCount, 0u);
    EXPECT_EQ(f.LevelLogCount, 0u);
    EXPECT_TRUE(entry.ScoreSteps.empty());
    // Only the lives base is cleared. Code that wants level times to equal the tick again after a
    // reset has to set LevelTimeBase itself.
    EXPECT_EQ(entry.LivesTimeBase, 0);
    EXPECT_EQ(entry.LevelTimeBase, 77);  // kept on purpose
    EXPECT_EQ(entry.LastScoreTick, 0x00ABCDEFu);
    EXPECT_EQ(entry.LivesLog.size(), livesCapacity);  // storage stays allocated
}

TEST_F(EntryTest, ResetAcceptsNullAndEmptyTexts) {
    ResetEntry(entry, "", 0, 0, 0, 0, 0, "");
    const char zeros[32] = {};
    // All 32 bytes must be zero, not just the first, because the fixed block is saved and compared
    // as raw bytes.
    EXPECT_EQ(std::memcmp(entry.Fixed.Name, zeros, 32), 0);
    EXPECT_EQ(std::memcmp(entry.Fixed.GameId, zeros, 32), 0);
}

TEST_F(EntryTest, ScoreAddClampsAtZeroAndRecordsTheTrueChange) {
    WriteScoreRecorded(entry, 5);
    // WriteScoreRecorded has already recorded the setup step, so it is cleared to leave only the
    // effect of AddScore.
    entry.ScoreSteps.clear();
    AddScore(entry, -10);
    EXPECT_EQ(ReadScore(entry), 0);
    // The score could only fall from 5 to 0, so the recorded step is -5 and not the requested -10.
    EXPECT_EQ(entry.ScoreSteps, (StatMap{{-5, 1}}));

    entry.ScoreSteps.clear();
    const std::uint32_t lastTick = entry.LastScoreTick;
    platform.fake.tick += 300;
    AddScore(entry, -3);  // already 0: no change, nothing recorded
    EXPECT_EQ(ReadScore(entry), 0);
    EXPECT_TRUE(entry.ScoreSteps.empty());
    // Since the tick is not moved, the next real change is measured from the last real one and the
    // idle 300 ms count towards its interval.
    EXPECT_EQ(entry.LastScoreTick, lastTick);
}

TEST_F(EntryTest, ScoreAddWrapsPastTheLargestValueAndClamps) {
    WriteScoreRecorded(entry, INT_MAX);
    entry.ScoreSteps.clear();
    AddScore(entry, 1);
    // INT_MAX + 1 wraps to INT_MIN, which is negative and is clamped to 0. The recorded step is
    // the resulting fall of INT_MAX.
    EXPECT_EQ(ReadScore(entry), 0);
    EXPECT_EQ(entry.ScoreSteps, (StatMap{{-INT_MAX, 1}}));
}

TEST_F(EntryTest, ScoreSetRecordsOnlyRealChangesAndAcceptsNegatives) {
    WriteScoreRecorded(entry, 12);
    entry.ScoreSteps.clear();
    WriteScoreRecorded(entry, 12);
    EXPECT_TRUE(entry.ScoreSteps.empty());
    WriteScoreRecorded(entry, -1);
    EXPECT_EQ(ReadScore(entry), -1);
    EXPECT_EQ(entry.ScoreSteps, (StatMap{{-13, 1}}));
    // The difference of the extremes wraps instead of overflowing.
    WriteScoreRecorded(entry, INT_MIN);
    WriteScoreRecorded(entry, INT_MAX);
    EXPECT_EQ(ReadScore(entry), INT_MAX);
    // INT_MAX - INT_MIN is 4294967295, which is -1 in 32 bits, so the largest possible rise is
    // recorded as a step of -1.
    EXPECT_EQ(entry.ScoreSteps[-1], 1);
}

TEST_F(EntryTest, ScoreAddOfZeroMovesTheKeyButNoHistogram) {
    const std::uint32_t key = entry.Fixed.Score.Key;
    AddScore(entry, 0);
    // The score is written again even when its value stays the same, and a write changes the key.
    // An unchanged key would mean the write was skipped.
    EXPECT_NE(entry.Fixed.Score.Key, key);
    EXPECT_TRUE(entry.ScoreSteps.empty());
    EXPECT_TRUE(entry.StepIntervals.empty());
}

TEST_F(EntryTest, HistogramsOfIntervalAndRate) {
    // Reset at 5000. +10 after 250 ms: interval bucket 2, rate 10*100/250 = 4.
    platform.fake.tick = 5250;
    AddScore(entry, 10);
    // +3 in the same millisecond: interval 0 lands in bucket 0, rate 300,
    // and its duration adds 0.
    AddScore(entry, 3);
    // -7 after 300 ms: rate -700/300 truncates toward zero to -2.
    platform.fake.tick = 5550;
    AddScore(entry, -7);
    // +10 after 2500 ms: bucket 25, rate 0 (1000/2500).
    platform.fake.tick = 8050;
    AddScore(entry, 10);

    EXPECT_EQ(entry.ScoreSteps, (StatMap{{-7, 1}, {3, 1}, {10, 2}}));
    // The bucket is the interval in ms divided by 100, rounded down.
    EXPECT_EQ(entry.StepIntervals, (StatMap{{0, 1}, {2, 1}, {3, 1}, {25, 1}}));
    EXPECT_EQ(entry.StepRates, (StatMap{{-2, 1}, {0, 1}, {4, 1}, {300, 1}}));
    // StepRates and RateDurations share their keys: the first counts the changes at a rate, the
    // second adds up their intervals in ms.
    EXPECT_EQ(entry.RateDurations, (StatMap{{-2, 300}, {0, 2500}, {4, 250}, {300, 0}}));
    EXPECT_EQ(entry.LastScoreTick, 8050u);
}

TEST_F(EntryTest, HistogramArithmeticWrapsIn32Bits) {
    struct Case {
        std::uint32_t last;
        std::uint32_t now;
        std::int32_t change;
        std::int32_t intervalKey;
        std::int32_t rate;
        std::int32_t duration;
    };
    // In the first case 0x100 - 0xFFFFFF00 is 512 in 32 bits, giving bucket 5 and rate 102400 /
    // 512 = 200. In the second, 3000000000 wraps to -1294967296, and divided by 1000 that is
    // -1294967. In the third the bucket is 2147483648 / 100 = 21474836, the rate is 200 / 1, and
    // the duration, stored as signed, reads as INT_MIN.
    const Case cases[] = {
        // The tick wraps between the two changes: the interval is still 512.
        {0xFFFFFF00u, 0x00000100u, 1024, 5, 200, 512},
        // change x 100 passes 2^31 and wraps negative before the division.
        {1000u, 2000u, 30000000, 10, -1294967, 1000},
        // An interval of 2^31 ms or more is no positive 32-bit number: the
        // divisor is 1; the bucket divides it as an unsigned number.
        {0u, 0x80000000u, 2, 21474836, 200, INT_MIN},
    };
    for (const Case& c : cases) {
        HScoreEntry e;
        platform.fake.tick = c.last;
        // The reset copies the tick into LastScoreTick, which is how the start of the interval is
        // set.
        ResetEntry(e, nullptr, 0, 0, 0, 0, 0, nullptr);
        platform.fake.tick = c.now;
        RecordScoreChange(e, c.change);
        EXPECT_EQ(e.StepIntervals, (StatMap{{c.intervalKey, 1}})) << c.change;
        EXPECT_EQ(e.StepRates, (StatMap{{c.rate, 1}})) << c.change;
        EXPECT_EQ(e.RateDurations, (StatMap{{c.rate, c.duration}})) << c.change;
    }
}

TEST_F(EntryTest, LivesChangesAppendMaskedRecords) {
    // WriteScore changes the score without recording a step; the lives records below then pick up
    // 250 as the current score.
    WriteScore(entry, 250);
    SetLives(entry, 2);
    platform.fake.tick = 6000;
    AddLives(entry, -5);  // clamps to 0
    platform.fake.tick = 7000;
    AddLives(entry, 0);   // no change, still a record
    SetLives(entry, -4);  // set takes any value

    ASSERT_EQ(entry.Fixed.LivesLogCount, 4u);
    const std::int32_t lives[] = {2, 0, 0, -4};
    const std::uint32_t times[] = {5000, 6000, 7000, 7000};
    for (int i = 0; i < 4; ++i) {
        const LivesRecord& r = entry.LivesLog[i];
        EXPECT_EQ(r.Time, times[i]);
        EXPECT_EQ(DecodeLives(r), lives[i]);
        EXPECT_EQ(DecodeScore(r), 250);
        // The time is part of the code, so equal lives at different times give different codes,
        // and changing a record's Time alone makes its codes decode wrongly.
        EXPECT_EQ(r.LivesCode, r.Time ^ static_cast<std::uint32_t>(lives[i]) ^ kLivesCodeMask);
        EXPECT_EQ(r.ScoreCode, r.Time ^ 250u ^ kScoreCodeMask);
    }
    EXPECT_EQ(ReadLives(entry), -4);
    // With equal masks, a record whose lives equal its score would hold the same code twice.
    EXPECT_NE(kLivesCodeMask, kScoreCodeMask);
}

TEST_F(EntryTest, LevelRecordsArePlain) {
    WriteScore(entry, 40);
    WriteLives(entry, 3);
    entry.LevelTimeBase = -1000;
    platform.fake.tick = 9000;
    AppendLevelRecord(entry, 7);
    AppendLevelRecord(entry, -2);
    ASSERT_EQ(entry.Fixed.LevelLogCount, 2u);
    const LevelRecord& r = entry.LevelLog[0];
    EXPECT_EQ(r.Level, 7);
    EXPECT_EQ(r.Lives, 3);
    EXPECT_EQ(r.Score, 40);
    // The base is added to the tick: 9000 + (-1000) = 8000. Lives, score and level are stored
    // without a mask here, unlike in the lives log.
    EXPECT_EQ(r.Time, 8000u);
    EXPECT_EQ(entry.LevelLog[1].Level, -2);
}

TEST_F(EntryTest, LogsGrowByHalfFromTen) {
    EXPECT_TRUE(entry.LivesLog.empty());
    // Each step adds half of the current size, rounded down: 10, 15, 15 + 7 = 22, 22 + 11 = 33.
    // The counts sit at each limit and one past it.
    const std::size_t expected[] = {10, 10, 15, 15, 22, 22, 33};
    const std::uint32_t counts[] = {1, 10, 11, 15, 16, 22, 23};
    std::uint32_t appended = 0;
    for (int i = 0; i < 7; ++i) {
        while (appended < counts[i]) {
            SetLives(entry, static_cast<std::int32_t>(appended));
            ++appended;
        }
        EXPECT_EQ(entry.LivesLog.size(), expected[i]) << counts[i];
    }
    // The records must survive the reallocations in their original order.
    for (std::uint32_t i = 0; i < appended; ++i)
        EXPECT_EQ(DecodeLives(entry.LivesLog[i]), static_cast<std::int32_t>(i));
    // A reservation for more than the growth step takes exactly what is asked.
    ReserveLevelLog(entry, 1000);
    EXPECT_EQ(entry.LevelLog.size(), 1000u);
}

TEST_F(EntryTest, CopyIsDeepAndReplacesTheDestination) {
    HScoreEntry source;
    ResetEntry(source, "id", 1, 2, 3, 4, 2, "Ann");
    for (int i = 0; i < 3; ++i) SetLives(source, i);
    AppendLevelRecord(source, 1);
    platform.fake.tick = 5100;
    AddScore(source, 9);
    source.LivesTimeBase = 17;
    source.LevelTimeBase = -3;

    HScoreEntry destination;
    ResetEntry(destination, nullptr, 0, 0, 0, 0, 0, nullptr);
    // Twelve records give the destination more room than the source needs. The stray histogram
    // keys below are absent from the source and would survive a copy that merged instead of
    // replacing.
    for (int i = 0; i < 12; ++i) SetLives(destination, 100);
    destination.ScoreSteps[-50] = 8;
    destination.RateDurations[1] = 1;

    CopyEntry(destination, source);
    EXPECT_EQ(std::memcmp(&destination.Fixed, &source.Fixed, sizeof(FixedBlock)), 0);
    EXPECT_EQ(destination.Fixed.LivesLogCount, 3u);
    EXPECT_GE(destination.LivesLog.size(), 15u);  // larger capacity may stay
    for (int i = 0; i < 3; ++i) EXPECT_EQ(DecodeLives(destination.LivesLog[i]), i);
    EXPECT_EQ(destination.LevelLog[0].Level, 1);
    EXPECT_EQ(destination.ScoreSteps, source.ScoreSteps);
    EXPECT_EQ(destination.StepIntervals, source.StepIntervals);
    EXPECT_EQ(destination.StepRates, source.StepRates);
    EXPECT_EQ(destination.RateDurations, source.RateDurations);
    EXPECT_EQ(destination.LivesTimeBase, 17);
    EXPECT_EQ(destination.LevelTimeBase, -3);
    EXPECT_EQ(destination.LastScoreTick, 5100u);

    // The copy shares nothing with its source.
    AddScore(source, 1);
    SetLives(source, 50);
    EXPECT_EQ(ReadScore(destination), 9);
    EXPECT_EQ(destination.Fixed.LivesLogCount, 3u);
    EXPECT_EQ(destination.ScoreSteps.size(), 1u);

    // A copy that emptied the destination before reading the source would lose the data here.
    CopyEntry(destination, destination);  // copying onto itself changes nothing
    EXPECT_EQ(ReadScore(destination), 9);
}

TEST_F(EntryTest, TimeBasesContinueTheLogsAfterARead) {
    // An entry as read from a file: its last records were taken at 40000
    // (lives) and 38000 (level); it is loaded at tick 5000.
    SetLives(entry, 3);
    AppendLevelRecord(entry, 1);
    // Only the times matter from here on: the codes of this record were made with its old Time, so
    // its lives are not decoded again.
    entry.LivesLog[0].Time = 40000;
    entry.LevelLog[0].Time = 38000;
    entry.LastScoreTick = 1234;
    SetTimeBasesAfterRead(entry);
    EXPECT_EQ(entry.LastScoreTick, 1234u);

    platform.fake.tick = 5000 + 750;
    SetLives(entry, 2);
    AppendLevelRecord(entry, 2);
    // 750 ms have passed since the read at 5000, so the logs go on at 40000 + 750 and 38000 + 750.
    // The new record still decodes, because its code was made with the adjusted time.
    EXPECT_EQ(entry.LivesLog[1].Time, 40750u);
    EXPECT_EQ(entry.LevelLog[1].Time, 38750u);
    EXPECT_EQ(DecodeLives(entry.LivesLog[1]), 2);

    HScoreEntry empty;
    // Non-zero bases show that an entry with empty logs has them set to 0 and not merely left
    // alone.
    empty.LivesTimeBase = 9;
    empty.LevelTimeBase = 9;
    SetTimeBasesAfterRead(empty);
    EXPECT_EQ(empty.LivesTimeBase, 0);
    EXPECT_EQ(empty.LevelTimeBase, 0);
}

}  // namespace
}  // namespace hs
