// Changes of the score file while other processes of the account change it
// too. Another process is played here by a table of its own that loads the
// file, changes and saves it without this process's lock or stamp.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "HScoreDll.h"
#include "score/hscore_table.h"
#include "score/rank_entry.h"
#include "score/score_file.h"
#include "score/score_file_sharing.h"
#include "score_storage_fixture.h"

namespace hs {
namespace {

class ScoreFileSharingTest : public test::ScoreStorageTest {
protected:
    // Another process opens the table, ranks `scores` (named "o<score>")
    // and saves it.
    void AnotherProcessRanks(const std::vector<std::int32_t>& scores) {
        HScoreTable mine = std::move(Table());
        Table() = HScoreTable{};
        Table().Build(mine.HScoreNumb, mine.ComplNumb, "other");
        LoadScoreFile();
        for (std::int32_t score : scores) {
            const std::string name = "o" + std::to_string(score);
            Table().SetLastName(name.c_str());
            HScoreEntry game;
            ResetEntry(game, "other-game", 1, 2, 3, 4, 0, nullptr);
            WriteScore(game, score);
            RankEntry(Table(), game, 1000);
        }
        EXPECT_TRUE(SaveScoreFile());
        Table() = std::move(mine);
    }

    // This process ranks `score` in mode 0; the rank it reached.
    int ThisProcessRanks(std::int32_t score) {
        KRHScoreGameNew3("this-game", 3, 0);
        KRHScoreGameScoreSet(score);
        return KRHScoreGameEndOk();
    }

    struct Slot {
        std::int32_t score;
        std::string name;
        bool operator==(const Slot& o) const { return score == o.score && name == o.name; }
        friend void PrintTo(const Slot& s, std::ostream* os) { *os << s.score << " " << s.name; }
    };
    // The row of mode 0 as a fresh start reads it from the file.
    std::vector<Slot> StoredRow() {
        KRHScoreInit(2, 1, "fresh");
        std::vector<Slot> row;
        for (unsigned r = 0; r < 2; ++r) row.push_back({KRHScoreValGet(r, 0), KRHScoreNameGet(r, 0)});
        return row;
    }
};

// This process ranks 300 (after another process ranked `before`), the host
// sees the rank; another process ranks `after`; then the host names what it
// saw "mine". A table of 2 ranks.
TEST_F(ScoreFileSharingTest, ResultsOfOtherProcessesAreKeptAndARenameFollowsItsResult) {
    struct Case {
        const char* what;
        std::vector<std::int32_t> before, after;
        int rank;  // what KRHScoreGameEndOk gives
        std::vector<Slot> row;
    };
    const Case cases[] = {
        {"alone", {}, {}, 0, {{300, "mine"}, {0, "d"}}},
        {"ranked below a result stored meanwhile", {500}, {}, 1, {{500, "o500"}, {300, "mine"}}},
        {"moved down by a later result", {}, {500}, 0, {{500, "o500"}, {300, "mine"}}},
        {"a later lower result", {}, {100}, 0, {{300, "mine"}, {100, "o100"}}},
        {"pushed out: nothing renamed", {}, {500, 400}, 0, {{500, "o500"}, {400, "o400"}}},
        {"never entered", {500, 400}, {}, -1, {{500, "o500"}, {400, "o400"}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::filesystem::remove(StoredPath(kScoreFileName));
        KRHScoreInit(2, 1, "d");
        if (!c.before.empty()) AnotherProcessRanks(c.before);
        const int rank = ThisProcessRanks(300);
        EXPECT_EQ(rank, c.rank);
        if (!c.after.empty()) AnotherProcessRanks(c.after);
        if (rank >= 0) {
            EXPECT_TRUE(KRHScoreNameSet(static_cast<unsigned>(rank), "mine", 0));
            EXPECT_STREQ(KRHScoreLastNameGet(), "mine");
        }
        EXPECT_EQ(StoredRow(), c.row);
    }
}

TEST_F(ScoreFileSharingTest, ClearAndCloseWriteTheTableAsStoredMeanwhile) {
    KRHScoreInit(2, 1, "d");
    AnotherProcessRanks({500});
    EXPECT_TRUE(KRHScoreFInit());
    EXPECT_EQ(StoredRow(), (std::vector<Slot>{{500, "o500"}, {0, "other"}}));

    AnotherProcessRanks({700});
    // The name to clear with may be one of the table's own texts, which the
    // reload rewrites ("other" becomes "o500").
    EXPECT_TRUE(KRHScoreClear(KRHScoreNameGet(1, 0)));
    EXPECT_EQ(StoredRow(), (std::vector<Slot>{{0, "other"}, {0, "other"}}));
}

// The host names the result with a text it read from the table: the text
// is taken before a reload rewrites it.
TEST_F(ScoreFileSharingTest, ARenameTakesTheNameBeforeTheReload) {
    KRHScoreInit(2, 1, "d");
    AnotherProcessRanks({500});  // not seen by this process yet
    ASSERT_EQ(ThisProcessRanks(600), 0);
    AnotherProcessRanks({700});
    EXPECT_TRUE(KRHScoreNameSet(0, KRHScoreNameGet(1, 0), 0));  // "o500"
    EXPECT_EQ(StoredRow(), (std::vector<Slot>{{700, "o700"}, {600, "o500"}}));
}

TEST_F(ScoreFileSharingTest, ALockHeldElsewhereFailsTheSaveAndLeavesTheFile) {
    KRHScoreInit(2, 1, "d");
    ASSERT_EQ(ThisProcessRanks(300), 0);
    const std::string before = ReadStored(kScoreFileName);
    fake.lockHeldElsewhere = true;
    EXPECT_EQ(ThisProcessRanks(400), 0);  // the table the host sees has it
    EXPECT_EQ(KRHScoreValGet(0, 0), 400);
    EXPECT_FALSE(KRHScoreNameSet(0, "late", 0));
    EXPECT_FALSE(KRHScoreClear("x"));
    EXPECT_FALSE(KRHScoreFInit());
    EXPECT_EQ(ReadStored(kScoreFileName), before);
}

// Each change of the score file is made whole under the exclusive lock, its
// new file on the disk before it replaces the old; a load shares the lock.
TEST_F(ScoreFileSharingTest, AChangeHoldsTheExclusiveLockAndSyncsBeforeTheReplace) {
    const std::vector<std::string> change = {"lock exclusive", "create", "write", "flush",
                                             "close",          "replace", "unlock"};
    const struct {
        const char* what;
        std::function<void()> call;
        std::vector<std::string> steps;
    } cases[] = {
        {"a load", [] { KRHScoreInit(2, 1, "d"); }, {"lock shared", "unlock"}},
        {"a game ranked", [this] { ThisProcessRanks(300); }, change},
        {"a rename", [] { KRHScoreNameSet(0, "mine", 0); }, change},
        {"a clear", [] { KRHScoreClear("x"); }, change},
        {"a close", [] { KRHScoreFInit(); }, change},
    };
    for (const auto& c : cases) {
        fake.steps.clear();
        c.call();
        EXPECT_EQ(fake.steps, c.steps) << c.what;
    }
}

// Something other than a lock file under its name (planted, or left by
// another program) neither blocks nor fails a save.
TEST_F(ScoreFileSharingTest, ALockFileThatCannotBeUsedDoesNotStopTheSaves) {
    std::filesystem::create_directory(StoredPath(kScoreLockFileName));
    KRHScoreInit(2, 1, "d");
    EXPECT_EQ(ThisProcessRanks(300), 0);
    EXPECT_TRUE(KRHScoreNameSet(0, "mine", 0));
    EXPECT_EQ(StoredRow(), (std::vector<Slot>{{300, "mine"}, {0, "d"}}));
}

}  // namespace
}  // namespace hs
