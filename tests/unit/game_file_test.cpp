/*
 * Tests how the current game is written to a save file and read back, mostly through the exported
 * KRHScoreGame functions. A save name is first turned into a file name; the file is then a 16-byte
 * header, the fixed block, the used log records and the histograms. The fixture supplies a fake
 * tick, a fake fault and a storage folder. A typical test saves a game, starts a different one so
 * that memory no longer holds the first, loads, and compares. Failed loads and saves are checked
 * for what they leave behind in memory and on disk.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "HScoreDll.h"
#include "score/current_game.h"
#include "score/game_file.h"
#include "score/hscore_table.h"
#include "score/save_file_writer.h"
#include "score_storage_fixture.h"

namespace hs {
namespace {

using GameFileTest = test::ScoreStorageTest;

// Bytes other than ASCII letters and digits each become one underscore, so "../up" turns into
// "___up" and cannot lead out of a folder. Different names can therefore share a result: "a b",
// "a_b" and "a-b" all give "a_b".
TEST(SanitiseSaveNameTest, KeepsLettersAndDigitsAndReplacesTheRest) {
    struct Case {
        std::string name, part;
    };
    const Case cases[] = {
        {"My Game!", "My_Game_"},
        {"a b", "a_b"},
        {"a_b", "a_b"},
        {"a-b", "a_b"},
        {"Slot09", "Slot09"},
        {"../up", "___up"},
        {"\xE9t\xE9", "_t_"},  // bytes with the high bit set
        {std::string(kMaxPath + 40, 'x'), std::string(kMaxPath - 1, 'x')},
    };
    for (const Case& c : cases) {
        // The longest case is cut to kMaxPath - 1 characters, which with the terminator fills this
        // buffer exactly.
        char out[kMaxPath];
        SanitiseSaveName(c.name.c_str(), out);
        EXPECT_EQ(out, c.part) << c.name;
    }
}

TEST(GameFileNameTest, FormsTheFileNameOfASaveName) {
    char out[kGameFileNameSize];
    GameFileName("My Game!", out);
    EXPECT_STREQ(out, "HScoreDll_My_Game_.sav");
    GameFileName("", out);
    EXPECT_STREQ(out, "HScoreDll_null.sav");
    GameFileName(nullptr, out);
    EXPECT_STREQ(out, "HScoreDll_null.sav");
    // The longest result is 10 characters of prefix, kMaxPath - 1 of name, 4 of extension and a
    // terminator, so kGameFileNameSize must be at least kMaxPath + 14.
    GameFileName(std::string(kMaxPath + 40, 'q').c_str(), out);
    EXPECT_EQ(std::string(out), "HScoreDll_" + std::string(kMaxPath - 1, 'q') + ".sav");
}

TEST_F(GameFileTest, AGameSavedRightAfterItsStartIsOneHundredEightyEightBytes) {
    KRHScoreInit(3, 2, "d");
    KRHScoreGameNew3("id", 3, 1);
    ASSERT_TRUE(KRHScoreGameSave(""));
    const std::string file = ReadStored("HScoreDll_null.sav");
    // 16 bytes of header, 160 of fixed block and 12 for the one lives record made by the start. No
    // score has changed and no level has begun, so the histograms and the level log add nothing.
    ASSERT_EQ(file.size(), 188u);
    EXPECT_EQ(file.substr(0, 4), "ST13");
    EXPECT_EQ(test::U32At(file, 4), 1u);
    // The checksum covers only the bytes from offset 16 on. The tag, the version and the size lie
    // outside it and need checks of their own.
    EXPECT_EQ(test::U32At(file, 8), test::ReferenceChecksum(file.substr(16)));
    EXPECT_EQ(test::U32At(file, 12), 188u);
    const HScoreEntry& game = CurrentGame();
    EXPECT_EQ(file.substr(16, 160), std::string(reinterpret_cast<const char*>(&game.Fixed), 160));
    EXPECT_EQ(file.substr(176), std::string(reinterpret_cast<const char*>(&game.LivesLog[0]), 12));
    EXPECT_EQ(StoredFiles(), std::vector<std::string>{"HScoreDll_null.sav"});
}

TEST_F(GameFileTest, SaveAndLoadByNameRestoreTheWholeGame) {
    KRHScoreInit(3, 2, "d");
    fake.tick = 10000;
    KRHScoreGameNew3("game", 2, 1);
    fake.tick = 10300;
    KRHScoreGameScoreAdd(15);
    KRHScoreLvlNew(4);
    KRHScoreGameLifesAdd(1);
    CurrentGame().Fixed.MouseClicks = 8;
    ASSERT_TRUE(KRHScoreGameSave("My Game!"));
    EXPECT_TRUE(Stored("HScoreDll_My_Game_.sav"));
    // This has to be a copy: CurrentGame() returns a reference to the one live entry, which the
    // calls below overwrite.
    const HScoreEntry saved = CurrentGame();

    KRHScoreGameNew3("other", 9, 0);
    KRHScoreGameScoreSet(-3);
    ASSERT_TRUE(KRHScoreGameLoad(0, "My Game!"));
    const HScoreEntry& game = CurrentGame();
    EXPECT_EQ(std::memcmp(&game.Fixed, &saved.Fixed, sizeof saved.Fixed), 0);
    // Two lives records exist, one from the start and one from KRHScoreGameLifesAdd, and one level
    // record of 16 bytes. The logs' size() is allocated room, so the comparison stops at the used
    // records.
    EXPECT_EQ(std::memcmp(game.LivesLog.data(), saved.LivesLog.data(), 2 * 12), 0);
    EXPECT_EQ(std::memcmp(game.LevelLog.data(), saved.LevelLog.data(), 16), 0);
    EXPECT_EQ(game.ScoreSteps, saved.ScoreSteps);
    EXPECT_EQ(game.StepIntervals, saved.StepIntervals);
    EXPECT_EQ(game.StepRates, saved.StepRates);
    EXPECT_EQ(game.RateDurations, saved.RateDurations);
    EXPECT_EQ(KRHScoreGameScoreGet(), 15);
    EXPECT_EQ(KRHScoreGameLifesGet(), 3);
    EXPECT_EQ(game.Fixed.Mode, 1u);  // the saved mode, whatever the argument
}

// A game longer than the save's buffer holds is saved in parts and loads
// back whole.
TEST_F(GameFileTest, AGameLargerThanTheSaveBufferLoadsBackWhole) {
    KRHScoreInit(3, 2, "d");
    KRHScoreGameNew3("long", 2, 1);
    // The lives alternate between 1 and 2 and never reach the clamp at 0. Each pass adds one lives
    // record, so that log alone takes 200,001 x 12 = 2,400,012 bytes. The uneven ticks and steps
    // fill the histograms with many different keys.
    for (int i = 0; i < 200'000; ++i) {
        fake.tick += 1 + i % 7;
        KRHScoreGameScoreAdd(i % 500);
        KRHScoreGameLifesAdd(i % 2 ? 1 : -1);
    }
    ASSERT_TRUE(KRHScoreGameSave("long"));
    const std::string file = ReadStored("HScoreDll_long.sav");
    // Makes sure the save really needed more than two buffers; if kSaveBufferSize grows past this,
    // the loop above must grow too.
    ASSERT_GT(file.size(), 2 * kSaveBufferSize);
    EXPECT_EQ(test::U32At(file, 8), test::ReferenceChecksum(file.substr(16)));
    const HScoreEntry saved = CurrentGame();

    KRHScoreGameNew3("other", 9, 0);
    ASSERT_TRUE(KRHScoreGameLoad(0, "long"));
    const HScoreEntry& game = CurrentGame();
    EXPECT_EQ(std::memcmp(&game.Fixed, &saved.Fixed, sizeof saved.Fixed), 0);
    EXPECT_EQ(std::memcmp(game.LivesLog.data(), saved.LivesLog.data(), 12 * saved.Fixed.LivesLogCount), 0);
    EXPECT_EQ(game.ScoreSteps, saved.ScoreSteps);
    EXPECT_EQ(game.StepIntervals, saved.StepIntervals);
    EXPECT_EQ(game.StepRates, saved.StepRates);
    EXPECT_EQ(game.RateDurations, saved.RateDurations);
}

TEST_F(GameFileTest, TheEmptyAndTheNullNameShareOneFile) {
    KRHScoreGameNew3(nullptr, 5, 0);
    ASSERT_TRUE(KRHScoreGameSave(nullptr));
    // Replaces the 5 lives with 1, so the 5 read below can only come from the file.
    KRHScoreGameNew3(nullptr, 1, 0);
    EXPECT_TRUE(KRHScoreGameLoad(0, ""));
    EXPECT_EQ(KRHScoreGameLifesGet(), 5);
}

TEST_F(GameFileTest, LoadingAGameNeverSavedStartsAFreshGameInTheGivenMode) {
    KRHScoreInit(3, 2, "d");
    KRHScoreGameNew3("id", 4, 1);
    KRHScoreGameScoreAdd(10);
    // False does not mean that nothing happened: the running game is replaced by an empty one.
    // Unlike a game begun with KRHScoreGameNew3, it has no lives and no first lives record.
    EXPECT_FALSE(KRHScoreGameLoad(7, "never"));
    const HScoreEntry& game = CurrentGame();
    EXPECT_EQ(game.Fixed.Mode, 7u);  // not clamped to the table's rows
    EXPECT_EQ(KRHScoreGameScoreGet(), 0);
    EXPECT_EQ(KRHScoreGameLifesGet(), 0);
    EXPECT_EQ(game.Fixed.LivesLogCount, 0u);
    EXPECT_EQ(game.Fixed.ExeChecksum, 0u);
    EXPECT_EQ(test::FieldText(game.Fixed.GameId), "");
}

// Log times continue across a save and a later load as if no time had
// passed in between; the time between is never credited as active.
TEST_F(GameFileTest, TimeBasesContinueAcrossSaveAndLoad) {
    KRHScoreInit(3, 2, "d");
    fake.tick = 1000;
    KRHScoreGameNew3(nullptr, 3, 0);  // lives record at 1000
    fake.tick = 1500;
    KRHScoreLvlNew(1);  // level record at 1500
    fake.tick = 2000;
    ASSERT_TRUE(KRHScoreGameSave("t"));
    const std::uint32_t activeAtSave = CurrentGame().Fixed.ActiveTimeMs;
    const std::uint32_t lastScoreTick = CurrentGame().LastScoreTick;

    fake.tick = 50000;
    ASSERT_TRUE(KRHScoreGameLoad(0, "t"));
    // The load leaves LastScoreTick as it was; only the time bases of the logs are moved.
    EXPECT_EQ(CurrentGame().LastScoreTick, lastScoreTick);
    fake.tick = 50100;
    KRHScoreGameLifesAdd(0);
    KRHScoreLvlNew(2);
    const HScoreEntry& game = CurrentGame();
    // The last lives record was at 1000 and the load at 50000, so tick 50100 is logged as 1000 +
    // 100. The level log continues in the same way from its own last record: 1500 + 100 = 1600.
    EXPECT_EQ(game.LivesLog[1].Time, 1100u);  // the last time plus 100 since the load
    EXPECT_EQ(game.LevelLog[1].Time, 1600u);
    CreditActiveTime();
    // The 48000 ms between the save at 2000 and the load at 50000 must not be counted, which
    // leaves at most the 100 ms since the load.
    EXPECT_LE(game.Fixed.ActiveTimeMs - activeAtSave, 100u);
}

TEST_F(GameFileTest, ALoadedGameWithoutLogsStartsItsTimesFromZero) {
    ResetEntry(CurrentGame(), nullptr, 0, 0, 0, 0, 0, nullptr);
    ASSERT_TRUE(KRHScoreGameSave("empty"));
    fake.tick = 777;
    ASSERT_TRUE(KRHScoreGameLoad(0, "empty"));
    // With no last record to continue from, the bases are 0 whatever the tick, so a record made
    // now would carry the tick itself, 777.
    EXPECT_EQ(CurrentGame().LivesTimeBase, 0);
    EXPECT_EQ(CurrentGame().LevelTimeBase, 0);
}

TEST_F(GameFileTest, DamagedSavesAreRefusedAndLeaveTheGameAsItWas) {
    KRHScoreGameNew3("id", 3, 0);
    KRHScoreGameScoreAdd(5);
    ASSERT_TRUE(KRHScoreGameSave("g"));
    const std::string good = ReadStored("HScoreDll_g.sav");

    struct Case {
        const char* what;
        std::string bytes;
    };
    std::string flipped = good;
    // Byte 20 lies in the checksummed part, so the stored checksum no longer matches.
    flipped[20] ^= 1;
    std::string otherVersion = good;
    // The version and the tag lie before offset 16, so the checksum still matches in these two
    // cases and each field has to be refused by its own value.
    test::PutU32(otherVersion, 4, 9);
    std::string scoreTag = good;
    scoreTag.replace(0, 4, "HS13");
    std::string livesPastEnd = good;
    // The game has one lives record, so a count of 2 claims 12 bytes more than the log holds.
    test::PutU32(livesPastEnd, 16 + 84, 2);
    std::string pairsPastEnd = good;
    // At 8 bytes a pair this count needs more bytes than 32 bits can express, so a size check done
    // in 32 bits could wrap and let it through.
    test::PutU32(pairsPastEnd, 16 + 92, 0x7FFFFFFF);
    const Case cases[] = {
        {"truncated", good.substr(0, good.size() - 1)},
        {"extended", good + "x"},
        {"flipped", flipped},
        {"other version", otherVersion},
        {"score file tag", scoreTag},
        {"header only", test::Sealed(good.substr(0, 16))},
        {"block cut", test::Sealed(good.substr(0, 100))},
        {"lives past the end", test::Sealed(livesPastEnd)},
        {"pairs past the end", test::Sealed(pairsPastEnd)},
        {"bytes after the image", test::Sealed(good + std::string(8, '\0'))},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        WriteStored("HScoreDll_g.sav", c.bytes);
        // Sets a known state for each case, because the failed KRHScoreGameLoad of the previous
        // pass left an empty game. Mode 2 and score 44 differ from the mode 1 and score 0 expected
        // after the export.
        ResetEntry(CurrentGame(), "before", 0, 0, 0, 0, 2, "n");
        WriteScore(CurrentGame(), 44);
        const HScoreEntry before = CurrentGame();
        EXPECT_FALSE(LoadGameFile("HScoreDll_g.sav"));
        EXPECT_EQ(std::memcmp(&CurrentGame().Fixed, &before.Fixed, sizeof before.Fixed), 0);
        EXPECT_FALSE(KRHScoreGameLoad(1, "g"));  // and the export starts a fresh game
        EXPECT_EQ(CurrentGame().Fixed.Mode, 1u);
        EXPECT_EQ(KRHScoreGameScoreGet(), 0);
    }
}

TEST_F(GameFileTest, AGameInTheCurrentFolderIsReadAndTheNextSaveGoesToStorage) {
    KRHScoreGameNew3(nullptr, 6, 0);
    ASSERT_TRUE(KRHScoreGameSave("here"));
    const std::filesystem::path elsewhere = scratch.Path() / "cwd";
    std::filesystem::create_directories(elsewhere);
    // Moves the save out of storage, so the load can find it only in the current folder.
    std::filesystem::rename(StoredPath("HScoreDll_here.sav"), elsewhere / "HScoreDll_here.sav");
    test::ScopedCurrentFolder current(elsewhere);

    KRHScoreGameNew3(nullptr, 1, 0);
    ASSERT_TRUE(KRHScoreGameLoad(0, "here"));
    EXPECT_EQ(KRHScoreGameLifesGet(), 6);
    ASSERT_TRUE(KRHScoreGameSave("here"));
    EXPECT_TRUE(Stored("HScoreDll_here.sav"));
}

TEST_F(GameFileTest, ASaveThatFailsKeepsTheOlderSave) {
    using Fault = test::FaultyFilePlatform::Fault;
    KRHScoreGameNew3(nullptr, 2, 0);
    ASSERT_TRUE(KRHScoreGameSave("keep"));
    const std::string old = ReadStored("HScoreDll_keep.sav");
    // Makes the new save differ from the old one; otherwise an overwritten file would look the
    // same.
    KRHScoreGameLifesSet(9);
    for (Fault fault : {Fault::Create, Fault::Write, Fault::Flush, Fault::Close, Fault::Replace}) {
        SCOPED_TRACE(static_cast<int>(fault));
        fake.fault = fault;
        EXPECT_FALSE(KRHScoreGameSave("keep"));
        // The old bytes must survive a fault at each of these stages, so a save may not write into
        // the existing file. The folder listing below also shows that no partial file stays
        // behind.
        EXPECT_EQ(ReadStored("HScoreDll_keep.sav"), old);
        EXPECT_EQ(StoredFiles(), std::vector<std::string>{"HScoreDll_keep.sav"});
    }
}

TEST_F(GameFileTest, ASaveNameTooLongForAPathFailsCleanly) {
    KRHScoreGameNew3(nullptr, 2, 0);
    // The name fits the sanitiser's limit on its own; the prefix, the extension and the folder
    // make the path too long. Both calls must fail instead of using a shortened path, and nothing
    // may be written.
    const std::string name(kMaxPath - 1, 'n');  // storage folder + name passes kMaxPath - 1
    EXPECT_FALSE(KRHScoreGameSave(name.c_str()));
    EXPECT_FALSE(KRHScoreGameLoad(0, name.c_str()));
    EXPECT_TRUE(StoredFiles().empty());
}

}  // namespace
}  // namespace hs
