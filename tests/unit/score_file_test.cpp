/*
 * Pins down the score file byte by byte and checks what saving and loading do with it. Tables are
 * built through the exported calls, filled directly or by playing a game, saved, and then read
 * back raw or loaded into a fresh table. Damaged files are made by editing a good one and, where
 * needed, sealing it again with a matching size and checksum, so that the checks behind the header
 * are reached. The fake platform injects faults and records steps, which shows that a failed save
 * leaves the old file alone. Loads are proved by first building a table with other default names.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "HScoreDll.h"
#include "score/current_game.h"
#include "score/entry_image.h"
#include "score/hscore_table.h"
#include "score/save_file_writer.h"
#include "score/score_file.h"
#include "score/storage_path.h"
#include "score_storage_fixture.h"

namespace hs {
namespace {

// Fills slots directly, past the ranking, so that a test decides which slot holds what. The table
// must already be built, since both helpers write through its slots.
class ScoreFileTest : public test::ScoreStorageTest {
protected:
    // Plays a game with something in every log and map into slot (mode, rank).
    void FillSlot(std::uint32_t mode, std::uint32_t rank, std::int32_t score) {
        // The ticks are fixed so that the logs can be predicted: with a score of 40, two gains of
        // 20 at ticks 5150 and 5400 make the single ScoreSteps pair (20, 2). SetLives and AddLives
        // leave two lives records, the last one at tick 5400.
        HScoreEntry game;
        fake.tick = 5000;
        ResetEntry(game, "the-game", 11, 12, 13, 14, mode, "someone");
        SetLives(game, 3);
        fake.tick = 5150;
        AddScore(game, score / 2);
        fake.tick = 5400;
        // Taking the rest rather than a second half keeps odd scores whole: 7 is added as 3 and
        // then 4.
        AddScore(game, score - score / 2);
        AppendLevelRecord(game, 2);
        AddLives(game, -1);
        // These fields get values that differ from each other, so a load that mixed them up or
        // dropped one would show.
        game.Fixed.ActiveTimeMs = 1234;
        game.Fixed.MouseTravel = 99;
        game.Fixed.ProcessorMhz = 2800;
        game.Fixed.TimeStamp = SystemTimeUtc{2023, 1, 2, 3, 4, 5, 6, 7};
        CopyEntry(*Table().Slot(mode, rank), game);
    }
    // Every slot of a table of `modes` x `ranks` gets the score m*100+r and
    // the name "m<m>r<r>".
    void NumberSlots() {
        // The numbers stay unique up to 100 ranks a mode: slot (1, 2) gets score 102 and the name
        // "m1r2".
        for (std::uint32_t m = 0; m < Table().ComplNumb; ++m)
            for (std::uint32_t r = 0; r < Table().HScoreNumb; ++r) {
                HScoreEntry& slot = *Table().Slot(m, r);
                WriteScore(slot, static_cast<std::int32_t>(m * 100 + r));
                CopyField(slot.Fixed.Name, kEntryTextSize,
                          ("m" + std::to_string(m) + "r" + std::to_string(r)).c_str());
            }
        Table().SyncNameTexts();
    }
};

TEST_F(ScoreFileTest, AOneByOneResetTableIsTwoHundredTwentyBytesAsLaidOut) {
    KRHScoreInit(1, 1, "dflt");
    ASSERT_TRUE(KRHScoreFInit());
    const std::string file = ReadStored(kScoreFileName);
    // The size is 16 bytes of header, 8 of counts, 32 of last name, one 4-byte offset and a
    // 160-byte image. A reset slot has empty logs, so its image is the fixed block alone.
    ASSERT_EQ(file.size(), 220u);
    EXPECT_EQ(file.substr(0, 4), "HS13");
    EXPECT_EQ(test::U32At(file, 4), 1u);  // HScoreVer
    // The checksum starts at byte 16, so it covers neither itself nor the tag, version and size
    // beside it.
    EXPECT_EQ(test::U32At(file, 8), test::ReferenceChecksum(file.substr(16)));
    EXPECT_EQ(test::U32At(file, 12), 220u);
    EXPECT_EQ(test::U32At(file, 16), 1u);  // ComplNumb
    EXPECT_EQ(test::U32At(file, 20), 1u);  // HScoreNumb
    // The last name has its own default; "dflt" given to KRHScoreInit does not end up here. The
    // field is filled up with zero bytes to 32.
    EXPECT_EQ(file.substr(24, 32), std::string("player") + std::string(26, '\0'));
    EXPECT_EQ(test::U32At(file, 56), 60u);  // OffsetTable[0]
    const FixedBlock& slot = Table().Slot(0, 0)->Fixed;
    EXPECT_EQ(file.substr(60), std::string(reinterpret_cast<const char*>(&slot), 160));
    EXPECT_EQ(StoredFiles(), std::vector<std::string>{kScoreFileName});  // no temporary left
}

TEST_F(ScoreFileTest, ImagesFollowTheOffsetTableInSlotOrder) {
    KRHScoreInit(2, 2, "d");
    FillSlot(0, 1, 40);
    ASSERT_TRUE(KRHScoreFInit());
    const std::string file = ReadStored(kScoreFileName);
    // Offsets count from the start of the file, so the first image lies behind the whole offset
    // table: 56 + 16 = 72 for four slots.
    const std::uint32_t start = 56 + 4 * 4;
    // Slot 0 is reset (160 bytes); slot 1 has 2 lives records, 1 level
    // record and its pairs; slots 2 and 3 are reset.
    const HScoreEntry& one = *Table().Slot(0, 1);
    const std::uint32_t pairs = one.Fixed.ScoreStepsCount + one.Fixed.StepIntervalsCount +
                                one.Fixed.StepRatesCount + one.Fixed.RateDurationsCount;
    // A lives record takes 12 bytes, a level record 16 and a pair of any of the four maps 8, all
    // behind the 160-byte fixed block.
    const std::uint32_t oneSize = 160 + 12 * 2 + 8 * pairs + 16;
    EXPECT_EQ(test::U32At(file, 56), start);
    EXPECT_EQ(test::U32At(file, 60), start + 160);
    EXPECT_EQ(test::U32At(file, 64), start + 160 + oneSize);
    // Slot 3 follows two reset images (320 bytes) and the filled one; the file then ends after a
    // third reset image.
    EXPECT_EQ(test::U32At(file, 68), start + 320 + oneSize);
    EXPECT_EQ(file.size(), start + 480 + oneSize);
}

TEST_F(ScoreFileTest, SaveThenLoadRestoresEverything) {
    KRHScoreInit(3, 2, "d");
    FillSlot(1, 2, 40);
    FillSlot(0, 0, 7);
    // The name has 36 characters, 4 more than the field holds, so this also covers a name that is
    // cut and leaves no room for a terminator. The call saves the file too.
    ASSERT_TRUE(KRHScoreNameSet(1, "0123456789abcdefghijklmnopqrstuvwxyz", 0));
    ASSERT_TRUE(KRHScoreFInit());
    // A deep copy is kept because the table itself is destroyed before the load, so nothing can
    // survive except through the file.
    const HScoreTable saved = Table();

    Table().Destroy();
    // The tick is moved on to tell restored values from those set when the slots are built:
    // LastScoreTick is not restored from the file and must show 70000.
    fake.tick = 70000;
    KRHScoreInit(3, 2, "other");
    ASSERT_EQ(Table().SlotCount(), saved.SlotCount());
    EXPECT_EQ(std::memcmp(Table().LastName, saved.LastName, sizeof saved.LastName), 0);
    for (std::size_t i = 0; i < saved.Entries.size(); ++i) {
        SCOPED_TRACE(i);
        const HScoreEntry& a = saved.Entries[i];
        const HScoreEntry& b = Table().Entries[i];
        EXPECT_EQ(std::memcmp(&a.Fixed, &b.Fixed, sizeof a.Fixed), 0);  // keys included
        // The loaded vector may be longer than the stored count, so just the counted records are
        // compared.
        ASSERT_GE(b.LivesLog.size(), a.Fixed.LivesLogCount);
        // The count is tested first because an empty vector may give a null pointer, which memcmp
        // must not get even for 0 bytes.
        EXPECT_TRUE(a.Fixed.LivesLogCount == 0 ||
                    std::memcmp(a.LivesLog.data(), b.LivesLog.data(), 12 * a.Fixed.LivesLogCount) == 0);
        ASSERT_GE(b.LevelLog.size(), a.Fixed.LevelLogCount);
        EXPECT_TRUE(a.Fixed.LevelLogCount == 0 ||
                    std::memcmp(a.LevelLog.data(), b.LevelLog.data(), 16 * a.Fixed.LevelLogCount) == 0);
        EXPECT_EQ(a.ScoreSteps, b.ScoreSteps);
        EXPECT_EQ(a.StepIntervals, b.StepIntervals);
        EXPECT_EQ(a.StepRates, b.StepRates);
        EXPECT_EQ(a.RateDurations, b.RateDurations);
        EXPECT_EQ(b.LastScoreTick, 70000u);  // that of the freshly built slot
    }
    const HScoreEntry& filled = *Table().Slot(1, 2);
    EXPECT_EQ(ReadScore(filled), 40);
    EXPECT_EQ(filled.Fixed.ActiveTimeMs, 1234u);
    EXPECT_EQ(filled.ScoreSteps, (StatMap{{20, 2}}));
    // The last lives and level records were made at tick 5400 and the load happens at 70000, so
    // the base is -64600: tick plus base gives 5400 again, and the type has to be signed.
    EXPECT_EQ(filled.LivesTimeBase, static_cast<std::int32_t>(5400 - 70000));
    EXPECT_EQ(filled.LevelTimeBase, static_cast<std::int32_t>(5400 - 70000));
    // The 32 characters that fit come back whole, "0" to "v", without needing a terminator in the
    // file.
    EXPECT_EQ(std::string(KRHScoreNameGet(1, 0)), "0123456789abcdefghijklmnopqrstuv");
}

TEST_F(ScoreFileTest, ALargerFileIsReadThroughItsOwnRankCount) {
    // 3 modes x 10 ranks into 2 x 5: slot (m, r) comes from OffsetTable[m * 10 + r].
    KRHScoreInit(10, 3, "d");
    NumberSlots();
    // This call writes the file that the next init reads. It renames a slot of mode 2, which the
    // smaller table leaves out, so the names checked below stay as numbered.
    ASSERT_TRUE(KRHScoreNameSet(0, "stored", 2));
    KRHScoreInit(5, 2, "fresh");
    for (unsigned m = 0; m < 2; ++m)
        for (unsigned r = 0; r < 5; ++r) {
            // With the new table's 5 ranks as the row length, slot (1, 2) would be read from
            // offset 7 and give 7; with the file's 10 it is offset 12 and gives 102.
            EXPECT_EQ(KRHScoreValGet(r, m), static_cast<int>(m * 100 + r));
            EXPECT_EQ(std::string(KRHScoreNameGet(r, m)),
                      "m" + std::to_string(m) + "r" + std::to_string(r));
        }
    EXPECT_STREQ(KRHScoreLastNameGet(), "stored");
}

TEST_F(ScoreFileTest, ASmallerFileFillsOnlyTheOverlap) {
    KRHScoreInit(5, 1, "d");
    NumberSlots();
    ASSERT_TRUE(KRHScoreFInit());
    KRHScoreInit(10, 2, "fresh");
    for (unsigned r = 0; r < 10; ++r) {
        // Ranks 5 to 9 and the whole of mode 1 have no image in the file and must keep the state
        // of a fresh build.
        EXPECT_EQ(KRHScoreValGet(r, 0), r < 5 ? static_cast<int>(r) : 0);
        EXPECT_STREQ(KRHScoreNameGet(r, 0), r < 5 ? ("m0r" + std::to_string(r)).c_str() : "fresh");
        EXPECT_EQ(KRHScoreValGet(r, 1), 0);
        EXPECT_STREQ(KRHScoreNameGet(r, 1), "fresh");
    }
}

TEST_F(ScoreFileTest, AFileOfAnotherVersionIsIgnoredAndReplaced) {
    KRHScoreInit(2, 1, "d");
    NumberSlots();
    ASSERT_TRUE(KRHScoreFInit());
    Settings().HScoreVer = 2;
    KRHScoreInit(2, 1, "fresh");
    // Rank 1 is checked since its stored score is 1; rank 0 has a stored score of 0 and would look
    // the same loaded or not.
    EXPECT_EQ(KRHScoreValGet(1, 0), 0);
    EXPECT_STREQ(KRHScoreNameGet(1, 0), "fresh");
    ASSERT_TRUE(KRHScoreFInit());
    EXPECT_EQ(test::U32At(ReadStored(kScoreFileName), 4), 2u);
}

TEST_F(ScoreFileTest, AFileInTheCurrentFolderIsReadAndTheNextSaveGoesToStorage) {
    KRHScoreInit(2, 1, "d");
    NumberSlots();
    ASSERT_TRUE(KRHScoreFInit());
    const std::filesystem::path elsewhere = scratch.Path() / "cwd";
    std::filesystem::create_directories(elsewhere);
    // Moving the file, not copying it, leaves the storage folder without one, so the load has to
    // fall back to the current folder.
    std::filesystem::rename(StoredPath(kScoreFileName), elsewhere / kScoreFileName);
    test::ScopedCurrentFolder current(elsewhere);

    KRHScoreInit(2, 1, "fresh");
    EXPECT_EQ(KRHScoreValGet(1, 0), 1);
    ASSERT_TRUE(KRHScoreFInit());
    EXPECT_TRUE(Stored(kScoreFileName));
}

// Every damaged file is refused whole: the table keeps what it held.
TEST_F(ScoreFileTest, DamagedFilesAreRefusedWhole) {
    // The first and the last slot are filled so that their logs have counts to damage, and so that
    // a load that took over some slots before refusing would leave scores behind.
    KRHScoreInit(3, 2, "d");
    FillSlot(0, 0, 30);
    FillSlot(1, 2, 40);
    ASSERT_TRUE(KRHScoreFInit());
    const std::string good = ReadStored(kScoreFileName);
    const std::uint32_t first = test::U32At(good, 56);       // image of slot (0, 0)
    // Slot (1, 2) is number 1 * 3 + 2 = 5, so its offset lies 20 bytes into the table.
    const std::uint32_t last = test::U32At(good, 56 + 20);   // image of slot (1, 2)
    const auto size = static_cast<std::uint32_t>(good.size());

    using Edit = std::string (*)(std::string, std::uint32_t, std::uint32_t, std::uint32_t);
    // An edit gets the good file, the offsets of the first and last image and the file size, and
    // returns the damaged bytes. It is a plain function pointer, so the lambdas cannot capture.
    struct Case {
        const char* what;
        Edit edit;
    };
    // Edits that are not sealed must fail on the header or checksum; sealed ones pass those and
    // must fail on their own damage. Some counts also probe for 32-bit wrapping: 0x20000000 pairs
    // of 8 bytes are exactly 2^32 bytes, which would wrap to 0 and seem to fit.
    const Case cases[] = {
        {"shorter than a header", [](std::string f, auto, auto, auto) { return f.substr(0, 10); }},
        {"truncated", [](std::string f, auto, auto, auto) { f.pop_back(); return f; }},
        {"extended", [](std::string f, auto, auto, auto) { return f + '\0'; }},
        {"byte flipped after the header",
         [](std::string f, auto, auto, auto) { f[100] ^= 1; return f; }},
        {"last byte flipped", [](std::string f, auto, auto, auto) { f.back() ^= 0x40; return f; }},
        {"other version",
         [](std::string f, auto, auto, auto) { test::PutU32(f, 4, 2); return f; }},
        {"other tag", [](std::string f, auto, auto, auto) { f.replace(0, 4, "ST13"); return f; }},
        {"zero header",
         [](std::string f, auto, auto, auto) { f.replace(0, 16, 16, '\0'); return f; }},
        {"offset at the end",
         [](std::string f, auto, auto, std::uint32_t n) { test::PutU32(f, 56, n); return test::Sealed(f); }},
        {"offset far past the end",
         [](std::string f, auto, auto, auto) { test::PutU32(f, 56, 0xFFFFFFF0u); return test::Sealed(f); }},
        {"image runs past the end",
         [](std::string f, auto, auto, std::uint32_t n) { test::PutU32(f, 56 + 20, n - 100); return test::Sealed(f); }},
        {"lives count past the end",
         [](std::string f, std::uint32_t a, auto, auto) { test::PutU32(f, a + 84, 0x10000000u); return test::Sealed(f); }},
        {"level count past the end",
         [](std::string f, std::uint32_t a, auto, auto) { test::PutU32(f, a + 88, 0xFFFFFFFFu); return test::Sealed(f); }},
        {"pair count past the end",
         [](std::string f, std::uint32_t a, auto, auto) { test::PutU32(f, a + 96, 0x20000000u); return test::Sealed(f); }},
        {"last slot's count past the end",
         [](std::string f, auto, std::uint32_t b, auto) { test::PutU32(f, b + 104, 3u); return test::Sealed(f); }},
        {"counts whose product wraps to 0",
         [](std::string f, auto, auto, auto) {
             // 65536 * 65536 is 2^32, which is 0 in 32 bits. Taken for a table without slots, the
             // file would seem to need no offsets at all.
             test::PutU32(f, 16, 65536);
             test::PutU32(f, 20, 65536);
             return test::Sealed(f);
         }},
        {"offset table longer than the file",
         [](std::string f, auto, auto, auto) {
             // A million slots need 4,000,000 bytes of offsets, so the table's length must be
             // checked against the file before an offset is read.
             test::PutU32(f, 16, 1000);
             test::PutU32(f, 20, 1000);
             return test::Sealed(f);
         }},
        {"table header cut off",
         [](std::string f, auto, auto, auto) { return test::Sealed(f.substr(0, 40)); }},
    };

    // The untouched file and a merely resealed one both load.
    for (const std::string& ok : {good, test::Sealed(good)}) {
        // This control shows that sealing alone does not spoil a file, so the refusals below come
        // from the edits.
        WriteStored(kScoreFileName, ok);
        KRHScoreInit(3, 2, "before");
        EXPECT_EQ(KRHScoreValGet(2, 1), 40);
    }
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The order matters: the old file goes first so that the init finds nothing to load, and
        // the damaged one is written after it, so that the explicit load is the one being tested.
        std::filesystem::remove(StoredPath(kScoreFileName));
        KRHScoreInit(3, 2, "before");
        Table().SetLastName("kept");
        WriteStored(kScoreFileName, c.edit(good, first, last, size));
        EXPECT_FALSE(LoadScoreFile());
        EXPECT_STREQ(KRHScoreLastNameGet(), "kept");
        // Every slot is looked at, because a load that stopped at the damage could already have
        // overwritten the slots before it.
        for (unsigned m = 0; m < 2; ++m)
            for (unsigned r = 0; r < 3; ++r) {
                EXPECT_EQ(KRHScoreValGet(r, m), 0);
                EXPECT_STREQ(KRHScoreNameGet(r, m), "before");
            }
    }
}

// The images must lie one after another in slot order, as the writer puts
// them. A file whose offsets all name one large image would otherwise cost
// the memory of that image once per slot, and be written back as large.
TEST_F(ScoreFileTest, ImagesOutOfTheirPlacesAreRefused) {
    KRHScoreInit(3, 2, "d");
    FillSlot(0, 0, 30);
    FillSlot(1, 2, 40);
    ASSERT_TRUE(KRHScoreFInit());
    const std::string good = ReadStored(kScoreFileName);
    constexpr std::uint32_t kSlots = 6;
    constexpr std::uint32_t kImages = 56 + 4 * kSlots;
    std::vector<std::string> images;
    // An image ends where the next slot's begins, and the last one at the end of the file; this
    // cuts the good file into pieces for reassembly.
    for (std::uint32_t i = 0; i < kSlots; ++i) {
        const std::uint32_t end =
            i + 1 < kSlots ? test::U32At(good, 56 + 4 * (i + 1)) : std::uint32_t(good.size());
        images.push_back(good.substr(test::U32At(good, 56 + 4 * i), end - test::U32At(good, 56 + 4 * i)));
    }
    // A sealed file of the good one's headers with these offsets and body.
    const auto file = [&](const std::vector<std::uint32_t>& offsets, const std::string& body) {
        // The first 56 bytes are kept for the tag, version, counts and last name; sealing then
        // makes size and checksum fit the new body.
        std::string f = good.substr(0, 56);
        for (std::uint32_t offset : offsets) f += test::LittleEndian32(offset);
        return test::Sealed(f + body);
    };
    // The range includes from and leaves out to, so concat(2, 6) joins images 2 to 5.
    const auto concat = [&](std::uint32_t from, std::uint32_t to) {
        std::string body;
        for (std::uint32_t i = from; i < to; ++i) body += images[i];
        return body;
    };
    // The first image lies at 80, behind six offsets, and each later one starts where the image
    // before it ends.
    std::vector<std::uint32_t> inOrder;
    for (std::uint32_t i = 0, at = kImages; i < kSlots; at += images[i].size(), ++i)
        inOrder.push_back(at);

    std::vector<std::uint32_t> shared(kSlots, kImages);
    std::vector<std::uint32_t> swapped = inOrder;  // slots 0 and 1 hold the same size
    std::swap(swapped[0], swapped[1]);
    std::vector<std::uint32_t> overlapping = inOrder;
    // The second offset becomes 88, which is still inside the first image, as that is at least 160
    // bytes long.
    overlapping[1] = inOrder[0] + 8;
    std::vector<std::uint32_t> gap = inOrder;
    // The later offsets move along with the 8 extra bytes, so each still points at a sound image;
    // the refusal has to come from the gap itself.
    for (std::uint32_t i = 1; i < kSlots; ++i) gap[i] += 8;
    std::vector<std::uint32_t> reused = inOrder;  // slot 1 reads slot 0's image
    reused[1] = inOrder[0];
    // Image 1 is left out of the body, so the later images move down by its size and their offsets
    // with them.
    for (std::uint32_t i = 2; i < kSlots; ++i) reused[i] -= std::uint32_t(images[1].size());

    struct Case {
        const char* what;
        std::string bytes;
    } const cases[] = {
        {"every slot names the large image", file(shared, images[5])},
        {"two images swapped", file(swapped, concat(0, kSlots))},
        {"an image starts inside the one before", file(overlapping, concat(0, kSlots))},
        {"a gap after the first image", file(gap, images[0] + std::string(8, '\0') + concat(1, kSlots))},
        {"one image read by two slots", file(reused, images[0] + concat(2, kSlots))},
        {"bytes after the last image", file(inOrder, concat(0, kSlots) + std::string(8, '\0'))},
    };
    // Without this, a mistake in putting the pieces together could make every case below fail for
    // the wrong reason.
    ASSERT_EQ(file(inOrder, concat(0, kSlots)), good);  // the pieces make the good file
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::filesystem::remove(StoredPath(kScoreFileName));
        KRHScoreInit(3, 2, "before");
        Table().SetLastName("kept");
        WriteStored(kScoreFileName, c.bytes);
        EXPECT_FALSE(LoadScoreFile());
        EXPECT_STREQ(KRHScoreLastNameGet(), "kept");
        EXPECT_EQ(KRHScoreValGet(2, 1), 0);
        EXPECT_STREQ(KRHScoreNameGet(0, 0), "before");
    }
}

// A file larger than any score file the library writes is refused by its
// size alone: none of its bytes are handed to the loader, however valid its
// header. Here a good file followed by 300 MiB of zeros (sparse on the disk),
// with the size and checksum that match.
TEST_F(ScoreFileTest, AFileLargerThanAnyTableNeedsIsNotRead) {
    KRHScoreInit(3, 2, "d");
    FillSlot(1, 2, 40);
    ASSERT_TRUE(KRHScoreFInit());
    std::string head = ReadStored(kScoreFileName);
    const std::uint64_t zeros = 300u << 20;
    const std::uint64_t size = head.size() + zeros;
    // The test proves nothing unless the file really is over the limit, so this is asserted first.
    ASSERT_GT(size, kMaxScoreFileSize);
    // Each zero byte only rotates the checksum left by 5 bits.
    const std::uint32_t body = test::ReferenceChecksum(head.substr(16));
    // 300 MiB is a multiple of 32, so the rotation comes out as 0 and the checksum stays that of
    // the good body. The mask in the next line keeps the right shift at 0 then, as shifting a
    // 32-bit value by 32 is undefined.
    const unsigned turn = static_cast<unsigned>(5 * zeros % 32);
    test::PutU32(head, 8, body << turn | body >> ((32 - turn) & 31));
    test::PutU32(head, 12, static_cast<std::uint32_t>(size));
    WriteStored(kScoreFileName, head);
    // The file is grown after its head is written; the added bytes read as zeros.
    std::filesystem::resize_file(storage / kScoreFileName, size);

    // Reads made by the earlier init are dropped, so the list holds just those of the load under
    // test.
    fake.wholeReads.clear();
    KRHScoreInit(3, 2, "fresh");
    EXPECT_EQ(KRHScoreValGet(2, 1), 0);
    EXPECT_STREQ(KRHScoreNameGet(2, 1), "fresh");
    // An empty list would let the loop below pass without checking a single read.
    ASSERT_FALSE(fake.wholeReads.empty());
    for (const auto& read : fake.wholeReads) {
        SCOPED_TRACE(read.path);
        EXPECT_EQ(read.bytes, 0u);
    }
    EXPECT_EQ(fake.wholeReads.front().path, StoredPath(kScoreFileName));
}

// A save that fails at any step returns 0 and leaves the previous file
// exactly as it was, with no temporary file behind.
TEST_F(ScoreFileTest, AFailedSaveKeepsTheOldFile) {
    using Fault = test::FaultyFilePlatform::Fault;
    KRHScoreInit(3, 2, "d");
    NumberSlots();
    ASSERT_TRUE(KRHScoreFInit());
    const std::string old = ReadStored(kScoreFileName);

    // These are the steps of a small save in their order; the fault stays set for all three calls,
    // so each of them meets it.
    for (Fault fault : {Fault::Create, Fault::Write, Fault::Flush, Fault::Close, Fault::Replace}) {
        SCOPED_TRACE(static_cast<int>(fault));
        fake.fault = fault;
        EXPECT_FALSE(KRHScoreClear("new"));
        EXPECT_FALSE(KRHScoreNameSet(0, "new", 0));
        EXPECT_EQ(KRHScoreGameEndOk(), 0);  // ranked; the failed save is not reported
        EXPECT_EQ(ReadStored(kScoreFileName), old);
        EXPECT_EQ(StoredFiles(), std::vector<std::string>{kScoreFileName});
    }
    fake.fault = Fault::None;
    EXPECT_TRUE(KRHScoreClear("new"));
    // The old bytes must change once the fault is gone, which shows that the comparisons above
    // could have failed.
    EXPECT_NE(ReadStored(kScoreFileName), old);
    EXPECT_EQ(StoredFiles(), std::vector<std::string>{kScoreFileName});
    KRHScoreInit(3, 2, "fresh");
    EXPECT_STREQ(KRHScoreNameGet(2, 1), "new");
}

// A table whose file is larger than the save's buffer: a game `changes`
// long in every slot, its scores each a change of its own.
void FillLargeTable(std::uint32_t changes) {
    for (std::uint32_t m = 0; m < Table().ComplNumb; ++m)
        for (std::uint32_t r = 0; r < Table().HScoreNumb; ++r) {
            // Each game is built on its own and copied into the slot, so the slots share no logs.
            HScoreEntry game;
            ResetEntry(game, "long", 1, 2, 3, 4, m, "long");
            for (std::uint32_t i = 0; i < changes; ++i) {
                // Each gain is 7 larger than the last, so no two steps of a game are equal and
                // ScoreSteps needs a pair for each instead of counting repeats.
                AddScore(game, static_cast<std::int32_t>(i * 7 + m * 5 + r));
                // Lives go down on even rounds and up on odd ones, so the lives log grows without
                // the count drifting away.
                AddLives(game, i % 2 ? 1 : -1);
                if (i % 64 == 0) AppendLevelRecord(game, static_cast<std::int32_t>(i));
            }
            CopyEntry(*Table().Slot(m, r), game);
        }
}

// The score file of the table, built whole in memory as it is laid out.
std::string ExpectedScoreFile() {
    HScoreTable& table = Table();
    std::vector<std::string> images;
    for (HScoreEntry& entry : table.Entries) {
        ImageWriter image;
        AppendEntryImage(entry, image);
        images.emplace_back(reinterpret_cast<const char*>(image.Data()), image.Size());
    }
    // The body starts at byte 16 of the file, with the two counts and the whole 32-byte name
    // field, zero bytes included.
    std::string body = test::LittleEndian32(table.ComplNumb) + test::LittleEndian32(table.HScoreNumb) +
                       std::string(table.LastName, kEntryTextSize);
    // Offsets still count from the start of the file, not of the body, hence 56 and not 40.
    std::uint32_t offset = 56 + 4 * static_cast<std::uint32_t>(images.size());
    for (const std::string& image : images) {
        body += test::LittleEndian32(offset);
        offset += static_cast<std::uint32_t>(image.size());
    }
    for (const std::string& image : images) body += image;
    // The 8 zero bytes hold the places of checksum and size, which sealing fills in. The version
    // is fixed at 1, so this fits just tables saved under that setting.
    std::string file = "HS13" + test::LittleEndian32(1) + std::string(8, '\0') + body;
    return test::Sealed(file);
}

// A file larger than the save's buffer goes out in parts of the buffer,
// its header last (it holds the checksum of all the rest), byte for byte
// the file laid out whole, and all of it before the flush and the replace.
TEST_F(ScoreFileTest, AFileLargerThanTheSaveBufferIsWrittenInPartsAndItsHeaderLast) {
    KRHScoreInit(3, 2, "d");
    FillLargeTable(25'000);
    // SaveScoreFile is called directly here, so the recorded steps begin with "create" and contain
    // no lock.
    fake.steps.clear();
    ASSERT_TRUE(SaveScoreFile());
    const std::string file = ReadStored(kScoreFileName);
    ASSERT_GT(file.size(), 2 * kSaveBufferSize);
    EXPECT_EQ(file, ExpectedScoreFile());

    std::vector<std::string> steps = {"create"};
    // The division rounds up, so a file of two and a half buffers takes three writes. The header's
    // own write comes on top of these, after the seek.
    steps.insert(steps.end(), (file.size() + kSaveBufferSize - 1) / kSaveBufferSize, "write");
    for (const char* step : {"seek", "write", "flush", "close", "replace"}) steps.push_back(step);
    EXPECT_EQ(fake.steps, steps);

    const HScoreTable saved = Table();
    KRHScoreInit(3, 2, "fresh");
    // Loading back shows that the parts joined up: an image may lie across the border between two
    // buffers.
    for (std::size_t i = 0; i < saved.Entries.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(std::memcmp(&Table().Entries[i].Fixed, &saved.Entries[i].Fixed, sizeof(FixedBlock)), 0);
        EXPECT_EQ(Table().Entries[i].ScoreSteps, saved.Entries[i].ScoreSteps);
    }
}

// A large save that fails in any of its parts, at its header or at the
// seek back to it keeps the old file, and leaves no temporary file.
TEST_F(ScoreFileTest, ALargeSaveFailedInAnyPartKeepsTheOldFile) {
    using Fault = test::FaultyFilePlatform::Fault;
    KRHScoreInit(3, 2, "d");
    FillLargeTable(25'000);
    ASSERT_TRUE(SaveScoreFile());
    const std::string old = ReadStored(kScoreFileName);
    const std::size_t parts = (old.size() + kSaveBufferSize - 1) / kSaveBufferSize;
    // With fewer than three parts, the second part and the last part would be the same case.
    ASSERT_GE(parts, 3u);
    // The table must differ from the stored file; otherwise a save that wrongly replaced it would
    // write the same bytes and go unnoticed.
    Table().SetLastName("changed");

    // writesBefore is how many writes succeed before the fault: 1 fails the second part, parts - 1
    // the last one, and parts the header, which is written after all of them.
    struct Case {
        const char* what;
        Fault fault;
        std::size_t writesBefore;
    } const cases[] = {
        {"the second part", Fault::Write, 1},
        {"the last part", Fault::Write, parts - 1},
        {"the header", Fault::Write, parts},
        {"the seek to the header", Fault::Seek, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        fake.fault = c.fault;
        fake.writesBeforeFault = c.writesBefore;
        fake.steps.clear();
        EXPECT_FALSE(SaveScoreFile());
        EXPECT_EQ(ReadStored(kScoreFileName), old);
        EXPECT_EQ(StoredFiles(), std::vector<std::string>{kScoreFileName});
        // The replace must not even be tried, since it is the step that would put the unfinished
        // file in place of the old one.
        EXPECT_EQ(std::count(fake.steps.begin(), fake.steps.end(), "replace"), 0);
    }
    fake.fault = Fault::None;
    EXPECT_TRUE(SaveScoreFile());
    EXPECT_EQ(ReadStored(kScoreFileName), ExpectedScoreFile());
}

// Without a storage folder (no settings) nothing is written anywhere, not
// even into the root folder; a file in the current folder is still read.
TEST_F(ScoreFileTest, WithoutAStorageFolderNothingIsWritten) {
    KRHScoreInit(2, 1, "d");
    NumberSlots();
    ASSERT_TRUE(KRHScoreFInit());
    const std::filesystem::path elsewhere = scratch.Path() / "cwd";
    std::filesystem::create_directories(elsewhere);
    std::filesystem::rename(StoredPath(kScoreFileName), elsewhere / kScoreFileName);
    test::ScopedCurrentFolder current(elsewhere);
    // The folder is cleared after the file was saved and moved, because the save above still needs
    // it.
    Settings().StorageFolder[0] = '\0';

    KRHScoreInit(2, 1, "fresh");
    // The score of 1 proves that the file in the current folder was loaded, so the calls below
    // have a table that they could write.
    EXPECT_EQ(KRHScoreValGet(1, 0), 1);
    const std::string before = ReadStored("../cwd/" + std::string(kScoreFileName));
    EXPECT_FALSE(KRHScoreClear("x"));
    EXPECT_FALSE(KRHScoreFInit());
    EXPECT_FALSE(KRHScoreGameSave("g"));
    EXPECT_EQ(ReadStored("../cwd/" + std::string(kScoreFileName)), before);
    EXPECT_TRUE(StoredFiles().empty());
    // The moved file must be the one entry in the current folder: neither a temporary nor a saved
    // game may land there.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(elsewhere),
                            std::filesystem::directory_iterator()),
              1);
}

TEST_F(ScoreFileTest, AStoragePathThatDoesNotFitFailsTheSave) {
    KRHScoreInit(1, 1, "d");
    // Levels of 200 characters up to a folder of kMaxPath - 10 characters.
    std::string folder = storage.string();
    while (folder.size() + 201 < kMaxPath - 10) folder += "/" + std::string(200, 'f');
    // The last level fills the path up to exactly kMaxPath - 10 characters; after the loop it
    // needs 200 characters at most, so no single name gets too long for the file system.
    folder += "/" + std::string(kMaxPath - 10 - folder.size() - 1, 'f');
    std::filesystem::create_directories(folder);
    CopyText(Settings().StorageFolder, sizeof Settings().StorageFolder, folder.c_str());
    // The file name adds 14 characters with its separator, which makes kMaxPath + 4.
    EXPECT_FALSE(KRHScoreFInit());  // folder + "/HScoreDll.sav" passes kMaxPath - 1 characters
    // An empty folder shows that the path was not cut short and used under another name.
    EXPECT_TRUE(std::filesystem::is_empty(folder));
}

}  // namespace
}  // namespace hs
