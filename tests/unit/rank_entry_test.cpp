#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "HScoreDll.h"
#include "score/current_game.h"
#include "score/hscore_table.h"
#include "score/rank_entry.h"
#include "score/score_file.h"
#include "score_storage_fixture.h"

namespace hs {
namespace {

class RankEntryTest : public test::ScoreStorageTest {
protected:
    // A table of 2 modes; row 1 holds `scores`, slot r named "old<score>".
    void BuildRow(const std::vector<std::int32_t>& scores) {
        std::filesystem::remove(StoredPath(kScoreFileName));
        KRHScoreInit(static_cast<unsigned>(scores.size()), 2, "empty");
        for (std::uint32_t r = 0; r < scores.size(); ++r) {
            HScoreEntry& slot = *Table().Slot(1, r);
            WriteScore(slot, scores[r]);
            CopyField(slot.Fixed.Name, kEntryTextSize, ("old" + std::to_string(scores[r])).c_str());
        }
        Table().SetLastName("winner");
        Table().SyncNameTexts();
    }
    void PlayGame(std::int32_t score, std::uint32_t mode) {
        ResetEntry(CurrentGame(), "game-id", 1, 2, 3, 4, mode, nullptr);
        WriteScoreRecorded(CurrentGame(), score);
    }
    std::vector<std::string> RowNames(std::uint32_t mode) {
        std::vector<std::string> names;
        for (unsigned r = 0; r < KRHScoreHScoreNumbGet(); ++r)
            names.push_back(KRHScoreNameGet(r, mode));
        return names;
    }
    std::vector<std::int32_t> RowScores(std::uint32_t mode) {
        std::vector<std::int32_t> scores;
        for (unsigned r = 0; r < KRHScoreHScoreNumbGet(); ++r)
            scores.push_back(KRHScoreValGet(r, mode));
        return scores;
    }
};

struct RankCase {
    const char* what;
    std::vector<std::int32_t> row;
    std::int32_t score;
    std::int32_t rank;
    std::vector<std::int32_t> scoresAfter;
    std::vector<std::string> namesAfter;  // "winner" is the new result
};

TEST_F(RankEntryTest, RanksIntoTheRowOfTheGamesMode) {
    const RankCase cases[] = {
        {"between", {30, 20, 10}, 25, 1, {30, 25, 20}, {"old30", "winner", "old20"}},
        {"tie goes above", {30, 20, 10}, 20, 1, {30, 20, 20}, {"old30", "winner", "old20"}},
        {"too low", {30, 20, 10}, 5, -1, {30, 20, 10}, {"old30", "old20", "old10"}},
        {"best", {30, 20, 10}, 31, 0, {31, 30, 20}, {"winner", "old30", "old20"}},
        {"ties the last", {30, 20, 10}, 10, 2, {30, 20, 10}, {"old30", "old20", "winner"}},
        {"zero into a fresh row", {0, 0, 0}, 0, 0, {0, 0, 0}, {"winner", "old0", "old0"}},
        {"zero below scores", {30, 0, 0}, 0, 1, {30, 0, 0}, {"old30", "winner", "old0"}},
        {"negative ranks first", {30, 20, 10}, -1, 0, {-1, 30, 20}, {"winner", "old30", "old20"}},
        {"below a negative", {-5, 20, 10}, 40, 1, {-5, 40, 20}, {"old-5", "winner", "old20"}},
        {"one rank", {7}, 7, 0, {7}, {"winner"}},
        {"one rank, lower", {7}, 6, -1, {7}, {"old7"}},
    };
    for (const RankCase& c : cases) {
        SCOPED_TRACE(c.what);
        BuildRow(c.row);
        PlayGame(c.score, 1);
        EXPECT_EQ(KRHScoreGameEndOk(), c.rank);
        EXPECT_EQ(RowScores(1), c.scoresAfter);
        EXPECT_EQ(RowNames(1), c.namesAfter);
        // A result that enters, a tie with the last rank too, carries the
        // processor clock figure (the fake's 3 GHz).
        if (c.rank >= 0) {
            EXPECT_EQ(Table().Slot(1, static_cast<std::uint32_t>(c.rank))->Fixed.ProcessorMhz, 3000u);
        }
        // Row 0 is never touched.
        EXPECT_EQ(RowScores(0), std::vector<std::int32_t>(c.row.size(), 0));
    }
}

TEST_F(RankEntryTest, TheEnteredResultCarriesTheGameAndItsStamps) {
    BuildRow({30, 20, 10});
    PlayGame(25, 1);
    SetLives(CurrentGame(), 4);
    AppendLevelRecord(CurrentGame(), 9);
    CurrentGame().Fixed.KeyCount = 77;
    fake.utc = SystemTimeUtc{2024, 5, 3, 17, 8, 9, 10, 11};
    fake.sleeps.clear();

    ASSERT_EQ(KRHScoreGameEndOk(), 1);
    const HScoreEntry& slot = *Table().Slot(1, 1);
    EXPECT_EQ(ReadScore(slot), 25);
    EXPECT_EQ(test::FieldText(slot.Fixed.Name), "winner");
    EXPECT_EQ(slot.Fixed.TimeStamp.year, 2024);
    EXPECT_EQ(slot.Fixed.TimeStamp.milliseconds, 11);
    EXPECT_EQ(slot.Fixed.ProcessorMhz, 3000u);  // the fake's 3 GHz
    EXPECT_EQ(fake.sleeps, std::vector<std::uint32_t>{750});
    EXPECT_EQ(slot.Fixed.Mode, 1u);
    EXPECT_EQ(test::FieldText(slot.Fixed.GameId), "game-id");
    EXPECT_EQ(slot.Fixed.IniChecksum, 2u);
    EXPECT_EQ(slot.Fixed.KeyCount, 77u);
    EXPECT_EQ(slot.Fixed.LivesLogCount, 1u);
    EXPECT_EQ(slot.Fixed.LevelLogCount, 1u);
    EXPECT_EQ(slot.LevelLog[0].Level, 9);
    EXPECT_EQ(slot.ScoreSteps, (StatMap{{25, 1}}));  // the stamp write records nothing
    // The slot that moved down kept its own stamps.
    EXPECT_EQ(Table().Slot(1, 2)->Fixed.ProcessorMhz, 0u);

    // The current game starts afresh.
    EXPECT_EQ(ReadScore(CurrentGame()), 0);
    EXPECT_EQ(CurrentGame().Fixed.Mode, 0u);
    EXPECT_EQ(CurrentGame().Fixed.LivesLogCount, 0u);
    EXPECT_EQ(test::FieldText(CurrentGame().Fixed.GameId), "");
}

TEST_F(RankEntryTest, AResultThatDoesNotEnterChangesNothingButTheFileIsRewritten) {
    BuildRow({30, 20, 10});
    std::filesystem::remove(StoredPath(kScoreFileName));
    PlayGame(5, 1);
    fake.sleeps.clear();
    EXPECT_EQ(KRHScoreGameEndOk(), -1);
    EXPECT_TRUE(fake.sleeps.empty());  // no processor figure taken
    EXPECT_TRUE(Stored(kScoreFileName));
    EXPECT_EQ(ReadScore(CurrentGame()), 0);
}

TEST_F(RankEntryTest, AModeThatNamesNoRowIsNotRanked) {
    BuildRow({0, 0, 0});
    for (std::uint32_t mode : {2u, 3u, 0xFFFFFFFFu}) {
        PlayGame(100, mode);
        EXPECT_EQ(KRHScoreGameEndOk(), -1);
    }
    EXPECT_FALSE(TableHasScore());
}

TEST_F(RankEntryTest, TheTableFileHoldsTheRankedResult) {
    BuildRow({30, 20, 10});
    PlayGame(25, 1);
    ASSERT_EQ(KRHScoreGameEndOk(), 1);
    Table().Destroy();
    KRHScoreInit(3, 2, "fresh");
    EXPECT_EQ(RowScores(1), (std::vector<std::int32_t>{30, 25, 20}));
    EXPECT_EQ(RowNames(1), (std::vector<std::string>{"old30", "winner", "old20"}));
}

}  // namespace
}  // namespace hs
