/*
 * Tests the high score table through its exported functions: building it, finding slots, renaming,
 * clearing and saving. KRHScoreInit sets the counts and the slots, and uses a stored table when
 * there is one; the other calls need those slots and otherwise return an empty result or false.
 * Renaming, clearing and KRHScoreFInit change memory first and then save, so a test can check the
 * slots and the file separately. LastName belongs to the table as a whole and has rules of its
 * own.
 */
#include <gtest/gtest.h>

#include <climits>
#include <cstdint>
#include <cstring>
#include <string>

#include "HScoreDll.h"
#include "score/hscore_table.h"
#include "score/score_file.h"
#include "sanitizer_build.h"
#include "score_storage_fixture.h"

namespace hs {
namespace {

using HScoreTableTest = test::ScoreStorageTest;

TEST_F(HScoreTableTest, InitBuildsTheRequestedCountsWithZeroCountingAsOne) {
    KRHScoreInit(0, 0, "nobody");
    EXPECT_EQ(KRHScoreComplNumbGet(), 1u);
    EXPECT_EQ(KRHScoreHScoreNumbGet(), 1u);
    EXPECT_EQ(Table().SlotCount(), 1u);

    // A second call replaces the table with one of the new size; nothing has been saved yet that
    // it could read.
    KRHScoreInit(5, 3, "nobody");
    EXPECT_EQ(KRHScoreComplNumbGet(), 3u);
    EXPECT_EQ(KRHScoreHScoreNumbGet(), 5u);
    ASSERT_EQ(Table().SlotCount(), 15u);
    for (const HScoreEntry& slot : Table().Entries) {
        EXPECT_EQ(ReadScore(slot), 0);
        EXPECT_EQ(test::FieldText(slot.Fixed.Name), "nobody");
        EXPECT_EQ(slot.Fixed.Mode, 0u);  // whatever the row
    }
    // The last name comes from the platform's user name and not from the name given for the slots.
    EXPECT_STREQ(KRHScoreLastNameGet(), "player");  // the user name
}

TEST_F(HScoreTableTest, SlotLookupFindsOnlySlotsInsideBothCounts) {
    KRHScoreInit(5, 2, "n");
    // Slot (mode m, rank r) is element m * HScoreNumb + r.
    EXPECT_EQ(Table().Slot(1, 4), &Table().Entries[9]);
    EXPECT_EQ(Table().Slot(0, 3), &Table().Entries[3]);
    struct Case {
        unsigned rank, mode;
    };
    // Each index needs its own check. Rank 5 in mode 0 gives element 5, which lies inside the ten
    // slots but belongs to rank 0 of mode 1.
    for (Case c : {Case{5, 0}, Case{0, 2}, Case{5, 2}, Case{UINT_MAX, 0}, Case{0, UINT_MAX},
                   Case{static_cast<unsigned>(-1), static_cast<unsigned>(-1)}}) {
        SCOPED_TRACE(std::to_string(c.rank) + "," + std::to_string(c.mode));
        EXPECT_EQ(Table().Slot(c.mode, c.rank), nullptr);
        EXPECT_EQ(KRHScoreValGet(c.rank, c.mode), 0);
        EXPECT_STREQ(KRHScoreNameGet(c.rank, c.mode), "");
        EXPECT_FALSE(KRHScoreNameSet(c.rank, "renamed", c.mode));
    }
    EXPECT_STREQ(KRHScoreLastNameGet(), "player");  // no failed rename touched it
    EXPECT_FALSE(Stored(kScoreFileName));           // nor saved
}

TEST_F(HScoreTableTest, BeforeInitNothingIsFoundAndNothingSaved) {
    EXPECT_EQ(KRHScoreComplNumbGet(), 0u);
    EXPECT_EQ(KRHScoreValGet(0, 0), 0);
    EXPECT_STREQ(KRHScoreNameGet(0, 0), "");
    EXPECT_STREQ(KRHScoreLastNameGet(), "");
    EXPECT_FALSE(KRHScoreNameSet(0, "x", 0));
    EXPECT_FALSE(KRHScoreClear("x"));
    // -1 means that the game took no rank; 0 would be the first place.
    EXPECT_EQ(KRHScoreGameEndOk(), -1);
    EXPECT_FALSE(KRHScoreFInit());
    EXPECT_FALSE(TableHasScore());
    EXPECT_TRUE(StoredFiles().empty());
}

// A slot count beyond 32 bits (65536 x 65536 wraps to 0) or an allocation
// that fails leaves a table without slots but with the requested counts.
TEST_F(HScoreTableTest, AnImpossibleTableSizeLeavesNoSlots) {
    struct Case {
        unsigned ranks, modes;
    };
    for (Case c : {Case{65536, 65536}, Case{UINT_MAX, UINT_MAX}, Case{65535, 65535}}) {
        SCOPED_TRACE(std::to_string(c.ranks) + " x " + std::to_string(c.modes));
        // A sanitizer build may abort on a huge allocation instead of reporting failure, so the
        // case that gets as far as allocating is skipped there. The product is taken in 64 bits to
        // tell it from the cases that are too large for a 32-bit count.
        if (test::kUnderAddressSanitizer && std::uint64_t{c.ranks} * c.modes <= UINT32_MAX) continue;
        // Starts from a working table, so the failed call also has to get rid of the old slots.
        KRHScoreInit(3, 2, "n");
        ASSERT_TRUE(Table().HasSlots());
        // 65535 x 65535 fits in 32 bits but not in memory.
        KRHScoreInit(c.ranks, c.modes, "n");
        EXPECT_EQ(KRHScoreComplNumbGet(), c.modes);
        EXPECT_EQ(KRHScoreHScoreNumbGet(), c.ranks);
        EXPECT_FALSE(Table().HasSlots());
        EXPECT_EQ(Table().Slot(0, 0), nullptr);
        // This slot lies inside the counts, which are kept, so a lookup that tested only the
        // counts would return a pointer to nothing.
        EXPECT_EQ(Table().Slot(c.modes - 1, c.ranks - 1), nullptr);
        EXPECT_EQ(KRHScoreValGet(1, 1), 0);
        EXPECT_STREQ(KRHScoreNameGet(0, 0), "");
        EXPECT_FALSE(KRHScoreNameSet(0, "x", 0));
        ResetEntry(CurrentGame(), nullptr, 0, 0, 0, 0, 0, nullptr);
        // A score of 10 would be ranked in an empty table, so the -1 below comes from the missing
        // slots.
        WriteScore(CurrentGame(), 10);
        EXPECT_EQ(KRHScoreGameEndOk(), -1);
        EXPECT_FALSE(KRHScoreClear("x"));
        EXPECT_FALSE(KRHScoreFInit());
        EXPECT_FALSE(TableHasScore());
        EXPECT_FALSE(Stored(kScoreFileName));
    }
}

TEST_F(HScoreTableTest, NameSetCutsToThirtyTwoAndHandsOutTerminatedTexts) {
    KRHScoreInit(3, 2, "n");
    const std::string longName = "0123456789abcdefghijklmnopqrstuvwxyzABCD";  // 40
    ASSERT_TRUE(KRHScoreNameSet(2, longName.c_str(), 1));

    const HScoreEntry* slot = Table().Slot(1, 2);
    // The field is full: 32 characters and no terminator inside it.
    EXPECT_EQ(std::string(slot->Fixed.Name, kEntryTextSize), longName.substr(0, 32));
    EXPECT_EQ(std::string(Table().LastName, kEntryTextSize), longName.substr(0, 32));
    // The getters still give texts that end after 32 characters.
    EXPECT_EQ(std::string(KRHScoreNameGet(2, 1)), longName.substr(0, 32));
    EXPECT_EQ(std::string(KRHScoreLastNameGet()), longName.substr(0, 32));
    // Other slots are untouched; the rename was saved.
    EXPECT_STREQ(KRHScoreNameGet(1, 1), "n");
    EXPECT_TRUE(Stored(kScoreFileName));
}

TEST_F(HScoreTableTest, HandedOutNamesFollowLaterChangesOfTheSlot) {
    KRHScoreInit(2, 1, "first");
    // The pointer refers to text that later calls rewrite, so a caller that needs the old name
    // must copy it.
    const char* name = KRHScoreNameGet(0, 0);
    const char* last = KRHScoreLastNameGet();
    EXPECT_STREQ(name, "first");
    ASSERT_TRUE(KRHScoreNameSet(0, "second", 0));
    EXPECT_STREQ(name, "second");
    EXPECT_STREQ(last, "second");
    ASSERT_TRUE(KRHScoreClear("third"));
    EXPECT_STREQ(name, "third");
}

// A null name is never read: it renames to the empty text.
TEST_F(HScoreTableTest, NameSetWithANullNameStoresTheEmptyText) {
    KRHScoreInit(2, 1, "n");
    ASSERT_TRUE(KRHScoreNameSet(1, nullptr, 0));
    EXPECT_STREQ(KRHScoreNameGet(1, 0), "");
    EXPECT_STREQ(KRHScoreLastNameGet(), "");
    // The whole field is zeroed, so nothing of the earlier name stays behind the terminator.
    EXPECT_EQ(std::string(Table().Slot(0, 1)->Fixed.Name, kEntryTextSize),
              std::string(kEntryTextSize, '\0'));
}

TEST_F(HScoreTableTest, ClearResetsEverySlotKeepsLastNameAndSaves) {
    KRHScoreInit(3, 2, "n");
    // Gives LastName a value that differs from both the user name and the name used for clearing.
    ASSERT_TRUE(KRHScoreNameSet(0, "chosen", 1));
    for (HScoreEntry& slot : Table().Entries) WriteScore(slot, 50);

    EXPECT_TRUE(KRHScoreClear("cleared"));
    for (unsigned m = 0; m < 2; ++m)
        for (unsigned r = 0; r < 3; ++r) {
            EXPECT_EQ(KRHScoreValGet(r, m), 0);
            EXPECT_STREQ(KRHScoreNameGet(r, m), "cleared");
        }
    EXPECT_STREQ(KRHScoreLastNameGet(), "chosen");
    EXPECT_FALSE(TableHasScore());

    // The cleared table is what the file now holds.
    Table().Destroy();
    // "cleared" instead of "other" shows that the slots came from the file, and "chosen" instead
    // of the user name shows that LastName is stored with them.
    KRHScoreInit(3, 2, "other");
    EXPECT_STREQ(KRHScoreNameGet(2, 1), "cleared");
    EXPECT_STREQ(KRHScoreLastNameGet(), "chosen");
}

TEST_F(HScoreTableTest, ClearWithANullNameLeavesEmptyNames) {
    KRHScoreInit(2, 1, "n");
    EXPECT_TRUE(KRHScoreClear(nullptr));
    EXPECT_STREQ(KRHScoreNameGet(0, 0), "");
    EXPECT_STREQ(KRHScoreNameGet(1, 0), "");
}

TEST_F(HScoreTableTest, TableHasScoreSeesAnyNonZeroSlot) {
    KRHScoreInit(3, 2, "n");
    EXPECT_FALSE(TableHasScore());
    // This is the last of the six slots, so the whole table has to be searched, and -1 shows that
    // the test is for non-zero and not for positive.
    WriteScore(*Table().Slot(1, 2), -1);
    EXPECT_TRUE(TableHasScore());
    WriteScore(*Table().Slot(1, 2), 0);
    EXPECT_FALSE(TableHasScore());

    ResetEntry(CurrentGame(), nullptr, 0, 0, 0, 0, 0, nullptr);
    WriteScore(CurrentGame(), 1);
    EXPECT_EQ(KRHScoreGameEndOk(), 0);
    EXPECT_TRUE(TableHasScore());
}

TEST_F(HScoreTableTest, FInitSavesAndTheTableStaysUsable) {
    KRHScoreInit(2, 1, "n");
    EXPECT_TRUE(KRHScoreFInit());
    EXPECT_TRUE(Stored(kScoreFileName));
    // KRHScoreFInit saves but does not free the slots, so calls after it still work.
    EXPECT_TRUE(KRHScoreNameSet(0, "after", 0));
    EXPECT_STREQ(KRHScoreNameGet(0, 0), "after");
}

TEST_F(HScoreTableTest, FailedSavesAreReportedAndTheTableInMemoryStays) {
    KRHScoreInit(2, 1, "n");
    std::filesystem::remove_all(storage);  // the storage folder is gone
    EXPECT_FALSE(KRHScoreFInit());
    // The new names are in memory before the save is tried and are not taken back when it fails.
    // False therefore means "not stored", not "not changed".
    EXPECT_FALSE(KRHScoreClear("c"));
    EXPECT_FALSE(KRHScoreNameSet(0, "x", 0));
    EXPECT_STREQ(KRHScoreNameGet(0, 0), "x");
    EXPECT_STREQ(KRHScoreNameGet(1, 0), "c");
}

TEST_F(HScoreTableTest, UserNameThatDoesNotFitLeavesLastName) {
    KRHScoreInit(1, 1, "n");
    ASSERT_TRUE(KRHScoreNameSet(0, "kept", 0));
    // Without this the next KRHScoreInit would read "kept" from the file, and the test would show
    // nothing about the user name.
    std::filesystem::remove(StoredPath(kScoreFileName));
    fake.userName = std::string(32, 'u');  // needs 33 bytes with its terminator
    KRHScoreInit(1, 1, "n");
    EXPECT_STREQ(KRHScoreLastNameGet(), "kept");
    // 31 characters and the terminator just fit the 32 bytes.
    fake.userName = std::string(31, 'u');
    KRHScoreInit(1, 1, "n");
    EXPECT_EQ(std::string(KRHScoreLastNameGet()), std::string(31, 'u'));
}

}  // namespace
}  // namespace hs
