/*
 * Pins the byte layout of a stored score entry and the way it is read back. AppendEntryImage
 * writes the fixed block, the lives records, the pairs of the four maps and then the level
 * records; DecodeEntryImage rebuilds an entry from those bytes or refuses them. Some tests patch
 * or cut a good image to see which input is turned away. The last one installs a decoded entry and
 * checks that its logs continue in time.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "score/entry_image.h"
#include "tests/support/memory_platform.h"

namespace hs {
namespace {

std::string LE(std::int32_t v) {
    const auto u = static_cast<std::uint32_t>(v);
    // Low byte first, two's complement: LE(-9) gives F7 FF FF FF. The value is made unsigned
    // before it is shifted.
    return std::string{char(u), char(u >> 8), char(u >> 16), char(u >> 24)};
}

// An entry with one record in each log and one distinct pair in each map.
HScoreEntry SampleEntry() {
    HScoreEntry e;
    ResetEntry(e, "id", 1, 2, 3, 4, 5, "name");
    // The record takes its time from the platform clock, so a fake platform must be installed
    // before this runs.
    AppendLivesRecord(e, 3);
    AppendLevelRecord(e, 8);
    e.StepIntervals = {{1, 2}};
    e.ScoreSteps = {{3, 4}};
    e.StepRates = {{5, 6}};
    e.RateDurations = {{7, 8}};
    return e;
}

// Takes the entry by non-const reference because writing the image also stores the map sizes in
// its fixed block.
std::string ImageOf(HScoreEntry& e) {
    ImageWriter out;
    AppendEntryImage(e, out);
    return std::string(reinterpret_cast<const char*>(out.Data()), out.Size());
}

class EntryImageTest : public ::testing::Test {
protected:
    test::ScopedMemoryPlatform platform;
};

TEST_F(EntryImageTest, IsLaidOutBlockLivesPairsThenLevels) {
    HScoreEntry e = SampleEntry();
    // Added last but expected first, as pairs are written in ascending key order.
    e.ScoreSteps[-9] = 10;  // two pairs in ScoreSteps, stored ascending
    const std::string image = ImageOf(e);

    // The counts are stored into the entry itself before it is written.
    EXPECT_EQ(e.Fixed.ScoreStepsCount, 2u);
    EXPECT_EQ(e.Fixed.StepIntervalsCount, 1u);
    EXPECT_EQ(e.Fixed.StepRatesCount, 1u);
    EXPECT_EQ(e.Fixed.RateDurationsCount, 1u);

    // Must come after ImageOf, because only then does the block hold the counts that were written.
    std::string expected(reinterpret_cast<const char*>(&e.Fixed), sizeof e.Fixed);
    expected.append(reinterpret_cast<const char*>(&e.LivesLog[0]), 12);
    expected += LE(1) + LE(2);                    // StepIntervals first
    expected += LE(-9) + LE(10) + LE(3) + LE(4);  // then ScoreSteps
    expected += LE(5) + LE(6);                    // StepRates
    expected += LE(7) + LE(8);                    // RateDurations
    expected.append(reinterpret_cast<const char*>(&e.LevelLog[0]), 16);
    // 160 for the block, 12 for one lives record, 5 pairs of 8 bytes and 16 for one level record:
    // 228 bytes.
    EXPECT_EQ(image.size(), 160u + 12 + 5 * 8 + 16);
    EXPECT_EQ(image, expected);
    // The counts sit at their offsets in the stored block.
    EXPECT_EQ(image.substr(92, 16), LE(2) + LE(1) + LE(1) + LE(1));
}

TEST_F(EntryImageTest, DecodesWhatWasWritten) {
    HScoreEntry e = SampleEntry();
    const std::string image = ImageOf(e);
    ImageReader in(reinterpret_cast<const unsigned char*>(image.data()),
                   static_cast<std::uint32_t>(image.size()));
    HScoreEntry decoded;
    ASSERT_TRUE(DecodeEntryImage(in, decoded));
    // The reader has to stop exactly at the end, so that whatever follows an entry can be read
    // next.
    EXPECT_EQ(in.Position(), image.size());
    EXPECT_EQ(std::memcmp(&decoded.Fixed, &e.Fixed, sizeof e.Fixed), 0);
    EXPECT_EQ(std::memcmp(&decoded.LivesLog[0], &e.LivesLog[0], 12), 0);
    EXPECT_EQ(std::memcmp(&decoded.LevelLog[0], &e.LevelLog[0], 16), 0);
    EXPECT_EQ(decoded.StepIntervals, e.StepIntervals);
    EXPECT_EQ(decoded.ScoreSteps, e.ScoreSteps);
    EXPECT_EQ(decoded.StepRates, e.StepRates);
    EXPECT_EQ(decoded.RateDurations, e.RateDurations);
}

TEST_F(EntryImageTest, ARepeatedKeyKeepsItsFirstValue) {
    HScoreEntry e = SampleEntry();
    std::string image = ImageOf(e);
    // Make the one StepRates pair a copy of key 5 twice: count 2, pairs
    // (5, 6), (5, 99), taking the place of RateDurations' pair.
    image.replace(92 + 8, 8, LE(2) + LE(0));  // StepRatesCount 2, RateDurationsCount 0
    // Offset 196: after the block (160), the lives record (12) and the pairs of StepIntervals,
    // ScoreSteps and StepRates (8 each). The total size is unchanged, so the level record stays
    // where it was.
    image.replace(160 + 12 + 8 + 8 + 8, 8, LE(5) + LE(99));
    ImageReader in(reinterpret_cast<const unsigned char*>(image.data()),
                   static_cast<std::uint32_t>(image.size()));
    HScoreEntry decoded;
    ASSERT_TRUE(DecodeEntryImage(in, decoded));
    EXPECT_EQ(decoded.StepRates, (StatMap{{5, 6}}));
    EXPECT_TRUE(decoded.RateDurations.empty());
}

TEST_F(EntryImageTest, AnImageCutAnywhereIsRefused) {
    HScoreEntry e = SampleEntry();
    const std::string image = ImageOf(e);
    // Runs from 0 to one byte short of the full image, so a cut inside the block, inside a record
    // and between two records are all covered.
    for (std::size_t length = 0; length < image.size(); ++length) {
        ImageReader in(reinterpret_cast<const unsigned char*>(image.data()),
                       static_cast<std::uint32_t>(length));
        HScoreEntry decoded;
        EXPECT_FALSE(DecodeEntryImage(in, decoded)) << "cut at " << length;
    }
}

// Counts that the rest of the bytes cannot hold are refused before any
// room is made for them.
TEST_F(EntryImageTest, HugeCountsAreRefusedWithoutAllocating) {
    struct Case {
        const char* what;
        std::size_t offset;
    };
    // The offsets are those of the six count fields, 4 bytes each, from 84 to 104 in the fixed
    // block.
    for (Case c : {Case{"lives", 84}, Case{"levels", 88}, Case{"score steps", 92},
                   Case{"intervals", 96}, Case{"rates", 100}, Case{"durations", 104}}) {
        SCOPED_TRACE(c.what);
        HScoreEntry e = SampleEntry();
        std::string image = ImageOf(e);
        // The image keeps its size, so the count claims far more records than the remaining bytes
        // can hold.
        image.replace(c.offset, 4, LE(-1));  // 0xFFFFFFFF records
        ImageReader in(reinterpret_cast<const unsigned char*>(image.data()),
                       static_cast<std::uint32_t>(image.size()));
        HScoreEntry decoded;
        EXPECT_FALSE(DecodeEntryImage(in, decoded));
        // The size is checked even though decoding failed: a log resized before the refusal would
        // show here.
        EXPECT_LT(decoded.LivesLog.size(), 1000u);
        EXPECT_LT(decoded.LevelLog.size(), 1000u);
    }
}

TEST_F(EntryImageTest, AReadEntryContinuesItsLogsAndKeepsLastScoreTick) {
    HScoreEntry e = SampleEntry();  // records timed at the fake's tick 1000
    const std::string image = ImageOf(e);
    ImageReader in(reinterpret_cast<const unsigned char*>(image.data()),
                   static_cast<std::uint32_t>(image.size()));
    HScoreEntry decoded;
    ASSERT_TRUE(DecodeEntryImage(in, decoded));

    HScoreEntry target;
    // A value that cannot come from the image, so it shows that installing leaves this field of
    // the target alone.
    target.LastScoreTick = 4242;
    platform.fake.tick = 90000;
    InstallReadEntry(target, std::move(decoded));
    EXPECT_EQ(target.LastScoreTick, 4242u);
    // The stored record is timed 1000 and the clock now stands at 90000, so the base is -89000 and
    // log time goes on from 1000.
    EXPECT_EQ(target.LivesTimeBase, static_cast<std::int32_t>(1000 - 90000));
    EXPECT_EQ(target.LevelTimeBase, static_cast<std::int32_t>(1000 - 90000));
    platform.fake.tick = 90250;
    AppendLivesRecord(target, 1);
    // 90250 - 89000 = 1250, which is 250 ms after the record read from the image. Index 1 shows
    // that the new record follows the old one.
    EXPECT_EQ(target.LivesLog[1].Time, 1250u);
}

}  // namespace
}  // namespace hs
