// The score store's contract, the same tests on every engine.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <ctime>
#include <functional>
#include <mutex>
#include <thread>

#include "server/storage/board_period.h"
#include "server/storage/score_store.h"
#include "store_test_support.h"

namespace hs::server::test {
namespace {

// Wednesday 2026-12-30 12:00:00 UTC; its ISO week starts on Monday 2026-12-28.
constexpr std::int64_t kNow = 1798632000;
// Midnight UTC at the start of that Monday: 216000 seconds, or 60 hours, before kNow.
constexpr std::int64_t kMonday = 1798416000;
// Midnight UTC at the start of that Wednesday: 43200 seconds, or 12 hours, before kNow.
constexpr std::int64_t kToday = 1798588800;

// Short calls around the fixture's store_: Post stores a packet with one accepted result, BoardOf
// reads a board as of kNow, and Lines turns its entries into strings that a test can compare in
// one go.
class StoreContract : public ScratchStoreTest {
protected:
    // The time is a parameter because BoardsFromMemoryAreReadBoardsAnswerOrNone asks for the real
    // time, while BoardOf asks for kNow.
    static BoardQuery QueryOf(std::int32_t mode, BoardPeriod period, std::int64_t limit, std::int64_t offset,
                              const std::string& game, std::int64_t nowUtc) {
        BoardQuery query;
        query.game = game;
        query.mode = mode;
        query.period = period;
        query.nowUtc = nowUtc;
        query.limit = limit;
        query.offset = offset;
        return query;
    }

    // The time is pinned to kNow, so the week and day boards cut at kMonday and kToday whatever
    // day the tests run.
    Board BoardOf(std::int32_t mode, BoardPeriod period = BoardPeriod::All, std::int64_t limit = 50,
                  std::int64_t offset = 0, const std::string& game = "Star Miner") {
        return store_->ReadBoard(QueryOf(mode, period, limit, offset, game, kNow));
    }

    // "name:points" of each entry, in board order.
    std::vector<std::string> Lines(const Board& board) {
        // Two machines with the same name and points give equal lines, so a test of their order
        // has to look at the uid as well.
        std::vector<std::string> lines;
        for (const BoardEntry& e : board.entries) lines.push_back(e.name + ":" + std::to_string(e.points));
        return lines;
    }

    // The number n makes the packet's digest, so a test gives each call a new one: a digest
    // already kept for the game would come back as a repost with the first result's id. The time
    // is the receipt time, which settles ties and decides the periods a result falls in.
    ResultId Post(int n, int uid, const std::string& name, std::int32_t points, std::int64_t at = kNow,
                  std::int32_t mode = 0) {
        auto outcome = store_->StorePacket(SamplePacket(DigestOf(n), UidOf(uid), at,
                                                        {Accepted(SampleFields(name, points, mode))}));
        // An accepted result is kept and so has an id; a rejected one has none, and this line
        // could not be used for it.
        return *outcome.scores.at(0).resultId;
    }
};

// Sends text that would break out of a quoted SQL string, HTML, non-ASCII UTF-8 and LIKE wildcards
// through the store, along with the extreme 32-bit integers, and expects each field back unchanged
// by way of the result's id.
TEST_P(StoreContract, KeepsEveryFieldAndSpecialCharactersAsText) {
    const std::vector<std::string> names{
        "Robert'); DROP TABLE results;--", "<b>&amp; \"quoted\" 'single'</b>", "Zo\xc3\xab \xe2\x98\x83 %_\\"};
    PacketRecord packet = SamplePacket(DigestOf(1), UidOf(1), kNow, {});
    packet.gameId = "id'; DELETE FROM packets;-- <script>";
    packet.gameVer = "1.0 \"beta\" & <more>";
    for (std::size_t i = 0; i < names.size(); ++i) {
        // The index is also the mode, so the three results land on the boards of modes 0, 1 and 2,
        // with 100, 101 and 102 points to begin with.
        packet.results.push_back(Accepted(SampleFields(names[i], 100 + static_cast<int>(i), static_cast<int>(i))));
    }
    // The smallest 32-bit integer, written as a subtraction because 2147483648 does not fit an int
    // and so cannot simply be negated as one.
    packet.results[1].fields.points = -2147483647 - 1;
    packet.results[2].fields.rex = 2147483647;
    const PostOutcome outcome = store_->StorePacket(packet);
    EXPECT_FALSE(outcome.repost);
    ASSERT_EQ(outcome.scores.size(), names.size());
    for (std::size_t i = 0; i < names.size(); ++i) {
        SCOPED_TRACE(names[i]);
        const ScoreOutcome& score = outcome.scores[i];
        // The position is the result's index in the packet, counted from 0.
        EXPECT_EQ(score.position, static_cast<int>(i));
        EXPECT_EQ(score.name, names[i]);
        ASSERT_TRUE(score.resultId);
        const auto stored = store_->ReadResult(*score.resultId);
        ASSERT_TRUE(stored);
        const ResultFields& want = packet.results[i].fields;
        const ResultFields& got = stored->fields;
        EXPECT_EQ(got.name, want.name);
        // Compared as one list, so that a failure prints the integers of both sides together.
        EXPECT_EQ(std::vector<std::int32_t>({got.points, got.mode, got.ptime, got.mknum, got.kknum, got.mlen,
                                             got.psp, got.ran, got.rin, got.rdl, got.rex}),
                  std::vector<std::int32_t>({want.points, want.mode, want.ptime, want.mknum, want.kknum,
                                             want.mlen, want.psp, want.ran, want.rin, want.rdl, want.rex}));
        EXPECT_EQ(std::vector<std::string>({got.tstamp, got.pstat, got.tstat, got.lstat, got.sstat, got.llstat}),
                  std::vector<std::string>({want.tstamp, want.pstat, want.tstat, want.lstat, want.sstat, want.llstat}));
        EXPECT_EQ(stored->gameId, packet.gameId);
        EXPECT_EQ(stored->gameVer, packet.gameVer);
        EXPECT_EQ(stored->uid, packet.uid);
        EXPECT_EQ(stored->game, "Star Miner");
        EXPECT_EQ(stored->receivedUtc, kNow);
    }
    // Mode 0 holds the first result alone; the other two are on the boards of modes 1 and 2.
    EXPECT_EQ(Lines(BoardOf(0)), std::vector<std::string>{names[0] + ":100"});
    const PlayerRecord player = store_->ReadPlayer("Star Miner", UidOf(1));
    // One machine played under three names: the player record is by uid and gathers them, while a
    // board counts each name as its own player.
    EXPECT_EQ(player.names.size(), names.size());
    EXPECT_EQ(player.results.size(), names.size());
}

// Stores one accepted, one flagged and one rejected result, then posts the packet again. The
// second answer has to come from what was kept, including the rejected result, which has no id to
// look it up by.
TEST_P(StoreContract, RepostStoresNothingAndAnswersTheSame) {
    PacketRecord packet = SamplePacket(
        DigestOf(7), UidOf(1), kNow,
        {Accepted(SampleFields("Ann", 500)), Flagged(SampleFields("Ann", 900), {"history", "unknown build"}),
         Rejected(SampleFields("Ann", 99999), {"time"})});
    const PostOutcome first = store_->StorePacket(packet);
    packet.receivedUtc = kNow + 60;  // the same packet, later and from elsewhere
    packet.clientAddress = "127.0.0.2";
    const PostOutcome again = store_->StorePacket(packet);
    EXPECT_FALSE(first.repost);
    EXPECT_TRUE(again.repost);
    EXPECT_EQ(again.packetId, first.packetId);
    // The first receipt time stays, not the 60 seconds later of the second post.
    EXPECT_EQ(again.receivedUtc, kNow);
    ASSERT_EQ(again.scores.size(), 3u);
    for (std::size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(again.scores[i].name, first.scores[i].name);
        EXPECT_EQ(again.scores[i].points, first.scores[i].points);
        EXPECT_EQ(again.scores[i].verdict, first.scores[i].verdict);
        EXPECT_EQ(again.scores[i].reasons, first.scores[i].reasons);
        EXPECT_EQ(again.scores[i].resultId, first.scores[i].resultId);
        EXPECT_EQ(again.scores[i].rank, first.scores[i].rank);
    }
    EXPECT_EQ(first.scores[0].rank, std::optional<std::int64_t>(1));
    EXPECT_EQ(first.scores[1].verdict, StoredVerdict::Flagged);
    EXPECT_EQ(first.scores[1].reasons, (std::vector<std::string>{"history", "unknown build"}));
    // A flagged result is kept and has an id, but it is off the boards and so has no rank.
    EXPECT_FALSE(first.scores[1].rank);
    EXPECT_EQ(first.scores[2].verdict, StoredVerdict::Rejected);
    // A rejected result gets no id, yet its verdict and reasons stay with the packet and are
    // answered again on a repost.
    EXPECT_FALSE(first.scores[2].resultId);
    EXPECT_EQ(first.scores[2].reasons, std::vector<std::string>{"time"});
    EXPECT_EQ(store_->ReadPlayer("Star Miner", UidOf(1)).results.size(), 2u);  // rejected is no result
    EXPECT_EQ(BoardOf(0).total, 1);
    const auto found = store_->FindPacket("Star Miner", DigestOf(7));
    ASSERT_TRUE(found);
    // The packet lists the rejected result too, unlike the player's results above, which are two.
    EXPECT_EQ(found->scores.size(), 3u);
    EXPECT_FALSE(store_->FindPacket("Star Miner", DigestOf(8)));

    // A packet belongs to its game: posted to another game's address first,
    // it is that game's, and keeps nothing off its own.
    PacketRecord elsewhere = SamplePacket(DigestOf(9), UidOf(2), kNow, {Accepted(SampleFields("Bo", 800))},
                                          "Comet Miner");
    // A digest is looked up within its game, so this post under Comet Miner leaves the same digest
    // free under Star Miner.
    EXPECT_FALSE(store_->StorePacket(elsewhere).repost);
    EXPECT_FALSE(store_->FindPacket("Star Miner", DigestOf(9)));
    elsewhere.game = "Star Miner";
    const PostOutcome own = store_->StorePacket(elsewhere);
    EXPECT_FALSE(own.repost);
    // Ranked on its own game's board at once: Bo's 800 is ahead of Ann's 500.
    EXPECT_EQ(own.scores.at(0).rank, std::optional<std::int64_t>(1));
    EXPECT_TRUE(store_->StorePacket(elsewhere).repost);
    EXPECT_EQ(Lines(BoardOf(0)), (std::vector<std::string>{"Bo:800", "Ann:500"}));
    EXPECT_EQ(Lines(BoardOf(0, BoardPeriod::All, 50, 0, "Comet Miner")), std::vector<std::string>{"Bo:800"});
}

// The same play kept for another machine or another name is found as a
// replay; the same machine posting its own result again as that play sent
// again; another game and any other play are neither.
TEST_P(StoreContract, FindsTheSamePlayKeptForAnotherPlayer) {
    const ResultFields ann = SampleFields("Ann", 500, 1);
    const PostOutcome kept = store_->StorePacket(SamplePacket(DigestOf(1), UidOf(1), kNow, {Accepted(ann)}));
    // Gives Moon Miner a kept result of another play (700 points, mode 2), so the case of another
    // game below does not ask about an empty one.
    store_->StorePacket(SamplePacket(DigestOf(2), UidOf(1), kNow, {Accepted(SampleFields("Zed", 700, 2))}, "Moon Miner"));
    const ResultId annId = kept.scores.at(0).resultId.value();
    // Copies Ann's result and changes it in one place, so that each case differs from the kept
    // play by the named field alone.
    const auto changed = [&](std::function<void(ResultFields&)> change) {
        ResultFields f = ann;
        change(f);
        return f;
    };
    // One question to FindSamePlays and its two possible answers: found is the result kept for
    // another player, again the one kept for the same player. A player is a uid together with a
    // name.
    struct Case {
        const char* what;
        std::string game, uid;
        ResultFields fields;
        std::optional<ResultId> found;
        // Empty unless a row sets it, so rows that expect no result of the same player can leave
        // it out.
        std::optional<ResultId> again = std::nullopt;
    };
    // The name tells players apart but is not part of the play: Bob on Ann's machine, with her
    // other fields, still finds her result as another player's. A change of mode, points, time
    // stamp, history, level log or activity makes it a different play.
    const Case cases[] = {
        {"another machine", "Star Miner", UidOf(2), ann, annId},
        {"another name of the machine", "Star Miner", UidOf(1), changed([](auto& f) { f.name = "Bob"; }), annId},
        {"the machine's own result again", "Star Miner", UidOf(1), ann, std::nullopt, annId},
        {"another game", "Moon Miner", UidOf(2), ann, std::nullopt},
        {"another mode", "Star Miner", UidOf(2), changed([](auto& f) { f.mode = 0; }), std::nullopt},
        {"other points", "Star Miner", UidOf(2), changed([](auto& f) { f.points = 501; }), std::nullopt},
        {"another time stamp", "Star Miner", UidOf(2), changed([](auto& f) { f.tstamp = "26:12:30:09:15:01"; }),
         std::nullopt},
        {"another history", "Star Miner", UidOf(2), changed([](auto& f) { f.pstat = "10:4;\n"; }), std::nullopt},
        {"another level log", "Star Miner", UidOf(2), changed([](auto& f) { f.llstat = "2:6;\n"; }), std::nullopt},
        {"other activity", "Star Miner", UidOf(2), changed([](auto& f) { f.mlen += 1; }), std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // One result is asked about, so one pair comes back.
        EXPECT_EQ(store_->FindSamePlays(c.game, c.uid, {c.fields}), (std::vector<SamePlays>{{c.found, c.again}}));
    }
    // Kept for the machine and for another: both, each the first of its kind.
    const ResultId copied =
        store_->StorePacket(SamplePacket(DigestOf(3), UidOf(2), kNow, {Accepted(ann)})).scores.at(0).resultId.value();
    // A second copy for Ann, later than annId. The next check expects annId, not this one, as the
    // other player's result.
    store_->StorePacket(SamplePacket(DigestOf(4), UidOf(1), kNow, {Accepted(ann)}));
    EXPECT_EQ(store_->FindSamePlays("Star Miner", UidOf(2), {ann}), (std::vector<SamePlays>{{annId, copied}}));
    // Many results at once: each its own answer.
    std::vector<ResultFields> many(250, changed([](auto& f) { f.points = 1; }));
    // The first, a middle and the last of 250 results are Ann's play; the rest have 1 point, which
    // no kept result has. A lookup that works in portions must still put each answer at its own
    // index.
    many[0] = many[120] = many[249] = ann;
    // The third machine has nothing kept, so the three matches count as another player's, and the
    // earliest of the kept copies, annId, is the one answered.
    const auto found = store_->FindSamePlays("Star Miner", UidOf(3), many);
    ASSERT_EQ(found.size(), many.size());
    for (std::size_t i = 0; i < many.size(); ++i)
        EXPECT_EQ(found[i].otherPlayer, i == 0 || i == 120 || i == 249 ? std::optional<ResultId>(annId) : std::nullopt)
            << i;
}

// A packet whose second result the database refuses keeps nothing at all;
// the same digest then stores normally.
TEST_P(StoreContract, AFailureMidwayStoresNothing) {
    // One way to make a result that the database refuses. A plain function pointer is enough, as
    // the lambdas below capture nothing.
    struct Case {
        const char* what;
        void (*spoil)(ResultFields&);
    };
    // The stat text is built with its length, 6, because a string made from the bare literal would
    // end before the NUL and be valid.
    const Case cases[] = {
        {"mode out of range", [](ResultFields& f) { f.mode = 42; }},
        {"name not UTF-8", [](ResultFields& f) { f.name = "bad \xff\xfe"; }},
        {"NUL in a stat text", [](ResultFields& f) { f.pstat = std::string("1:1;\n\0", 6); }},
    };
    // Counts up before use, so the cases take 101, 102 and 103 as both digest and uid.
    int n = 100;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string game = c.what;  // a game of its own per case
        ++n;
        PacketRecord packet = SamplePacket(
            DigestOf(n), UidOf(n), kNow, {Accepted(SampleFields("First", 10)), Accepted(SampleFields("Second", 20))},
            game);
        // The first result stays good, so the checks below show that it is undone together with
        // the second.
        c.spoil(packet.results[1].fields);
        EXPECT_THROW(store_->StorePacket(packet), StoreError);
        EXPECT_FALSE(store_->FindPacket(packet.game, packet.digest));
        EXPECT_EQ(BoardOf(0, BoardPeriod::All, 50, 0, game).total, 0);
        // The name is looked at as well as the results: a name left behind by the undone packet
        // would show here.
        const PlayerRecord player = store_->ReadPlayer(game, packet.uid);
        EXPECT_TRUE(player.names.empty());
        EXPECT_TRUE(player.results.empty());
        // The same digest with a good second result: were any trace of the failed packet kept
        // under it, this would be answered as a repost.
        packet.results[1].fields = SampleFields("Second", 20);
        EXPECT_FALSE(store_->StorePacket(packet).repost);
        // One machine, but two names, First and Second, and so two players on the board.
        EXPECT_EQ(BoardOf(0, BoardPeriod::All, 50, 0, game).total, 2);
    }
    // Refused packets are the sender's trouble and must not make the store report itself as
    // unhealthy.
    EXPECT_TRUE(store_->Healthy());
}

// Ten posts in mode 0 come down to seven players, each a pair of uid and name. The order is by
// points, then by the earlier receipt, and paging must change neither ranks nor total.
TEST_P(StoreContract, BoardsKeepOneBestResultPerPlayerInOrderWithPaging) {
    int n = 0;
    Post(++n, 1, "Ann", 300, kNow - 50);
    Post(++n, 1, "Ann", 700, kNow - 40);   // Ann's best
    Post(++n, 1, "Ann", 500, kNow - 30);
    Post(++n, 1, "Annie", 400, kNow - 20); // same machine, another name: another player
    Post(++n, 2, "Ann", 700, kNow - 10);   // same name, another machine; ties with Ann, later
    Post(++n, 3, "Bob", 900, kNow - 5);
    Post(++n, 4, "Cy", 100, kNow - 1);
    Post(++n, 7, "Dee", 600, kNow - 45);  // Dee reached 600 first: her earlier result counts
    Post(++n, 7, "Dee", 600, kNow - 2);
    Post(++n, 8, "Eve", 600, kNow - 3);
    Post(++n, 5, "Hard", 5000, kNow, 2);   // another mode
    store_->StorePacket(SamplePacket(DigestOf(++n), UidOf(6), kNow,
                                     {Accepted(SampleFields("Other game", 9999))}, "Rock Digger"));

    const Board all = BoardOf(0);
    // The ties go by receipt: Ann of machine 1 (50 minus 10 seconds in, at kNow - 40) comes before
    // Ann of machine 2 (kNow - 10), and Dee (kNow - 45) before Eve (kNow - 3).
    EXPECT_EQ(Lines(all), (std::vector<std::string>{"Bob:900", "Ann:700", "Ann:700", "Dee:600", "Eve:600",
                                                    "Annie:400", "Cy:100"}));
    EXPECT_EQ(all.total, 7);
    ASSERT_EQ(all.entries.size(), 7u);
    EXPECT_EQ(all.entries[3].receivedUtc, kNow - 45);
    EXPECT_EQ(all.entries[1].uid, UidOf(1));  // the earlier of the tie first
    EXPECT_EQ(all.entries[2].uid, UidOf(2));
    // Ranks run on without gaps or repeats, so tied players get different ones: the two Anns are 2
    // and 3.
    for (std::size_t i = 0; i < all.entries.size(); ++i) EXPECT_EQ(all.entries[i].rank, static_cast<int>(i) + 1);

    // Skips Bob and the first Ann and takes two entries. The rank is the place on the whole board,
    // so the page starts at 3, and the total is still 7.
    const Board page = BoardOf(0, BoardPeriod::All, 2, 2);
    EXPECT_EQ(Lines(page), (std::vector<std::string>{"Ann:700", "Dee:600"}));
    EXPECT_EQ(page.entries.at(0).rank, 3);
    EXPECT_EQ(page.total, 7);
    // An offset past the last entry is no error: the page is empty, but the total is still given.
    const Board past = BoardOf(0, BoardPeriod::All, 10, 10);
    EXPECT_TRUE(past.entries.empty());
    EXPECT_EQ(past.total, 7);

    EXPECT_EQ(Lines(BoardOf(2)), std::vector<std::string>{"Hard:5000"});
    EXPECT_EQ(Lines(BoardOf(0, BoardPeriod::All, 50, 0, "Rock Digger")), std::vector<std::string>{"Other game:9999"});
    // A game never posted to reads as an empty board, not as a failure.
    EXPECT_EQ(BoardOf(0, BoardPeriod::All, 50, 0, "No Such Game").total, 0);
}

// Places results one second either side of the borders: a receipt exactly at midnight belongs to
// the period that it opens, one second earlier to the period before.
TEST_P(StoreContract, BoardPeriodsAreThisIsoWeekAndTodayUtcByReceipt) {
    int n = 0;
    // Sunday 23:59:59, the last second before the week.
    Post(++n, 1, "LastSunday", 900, kMonday - 1);
    Post(++n, 2, "Monday", 800, kMonday);
    // Tuesday 23:59:59: in the week, but not in the day.
    Post(++n, 3, "Yesterday", 700, kToday - 1);
    Post(++n, 4, "Midnight", 600, kToday);
    Post(++n, 5, "Now", 500, kNow);
    // A player whose best is older than the week: this week shows its best of the week.
    Post(++n, 6, "Old", 1000, kMonday - 3600);
    Post(++n, 6, "Old", 100, kNow);

    struct Case {
        BoardPeriod period;
        std::vector<std::string> lines;
    };
    // Old leads the whole board with 1000, received on Sunday at 23:00. The week and the day leave
    // that result out before they pick each player's best, so Old is still there with 100.
    const Case cases[] = {
        {BoardPeriod::All, {"Old:1000", "LastSunday:900", "Monday:800", "Yesterday:700", "Midnight:600", "Now:500"}},
        {BoardPeriod::Week, {"Monday:800", "Yesterday:700", "Midnight:600", "Now:500", "Old:100"}},
        {BoardPeriod::Day, {"Midnight:600", "Now:500", "Old:100"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.period));
        const Board board = BoardOf(0, c.period);
        EXPECT_EQ(Lines(board), c.lines);
        EXPECT_EQ(board.total, static_cast<std::int64_t>(c.lines.size()));
    }
}

// RankOf counts the other players whose best is ahead, by points and then by earlier receipt, and
// adds one. The player's own better results do not count.
TEST_P(StoreContract, RankIsAmongOtherPlayersBestAndNoneOffTheBoards) {
    int n = 0;
    const ResultId bob = Post(++n, 1, "Bob", 900, kNow - 30);
    const ResultId annLow = Post(++n, 2, "Ann", 300, kNow - 20);
    const ResultId annHigh = Post(++n, 2, "Ann", 800, kNow - 10);
    const ResultId cy = Post(++n, 3, "Cy", 800, kNow);  // ties with Ann, later
    // Bob's 900 leads. Ann's 800 came 10 seconds before Cy's, so she is 2 and Cy 3. For Ann's 300,
    // Bob and Cy are ahead but her own 800 is not counted, which gives 3 and not 4.
    EXPECT_EQ(store_->RankOf(bob), std::optional<std::int64_t>(1));
    EXPECT_EQ(store_->RankOf(annHigh), std::optional<std::int64_t>(2));
    EXPECT_EQ(store_->RankOf(cy), std::optional<std::int64_t>(3));
    // Ann's lower result: where it would place among the other players' bests.
    EXPECT_EQ(store_->RankOf(annLow), std::optional<std::int64_t>(3));
    // An id that no result has gives no rank instead of an error.
    EXPECT_FALSE(store_->RankOf(987654));
}

// Runs a chain of moderation steps on three players' results and checks after each the board and
// Bob's rank, then the record that the steps left.
TEST_P(StoreContract, FlaggedHiddenAndBannedStayOffTheBoardsAndModerationIsRecorded) {
    int n = 0;
    const ResultId bob = Post(++n, 1, "Bob", 900);
    const ResultId ann = Post(++n, 2, "Ann", 800);
    const PostOutcome flagged = store_->StorePacket(
        SamplePacket(DigestOf(++n), UidOf(3), kNow, {Flagged(SampleFields("Cheat", 99999), {"play"})}));
    const ResultId cheat = *flagged.scores.at(0).resultId;
    EXPECT_EQ(Lines(BoardOf(0)), (std::vector<std::string>{"Bob:900", "Ann:800"}));
    EXPECT_FALSE(store_->RankOf(cheat));

    // An empty game name lists the flagged results of the games together; a name, as with Rock
    // Digger below, narrows the list to that game.
    const auto list = store_->ListFlagged("");
    ASSERT_EQ(list.size(), 1u);
    EXPECT_EQ(list[0].id, cheat);
    // A flagged result is stored hidden, which is what keeps it off the board until a moderator
    // unhides it.
    EXPECT_TRUE(list[0].hidden);
    EXPECT_EQ(list[0].reasons, std::vector<std::string>{"play"});
    EXPECT_TRUE(store_->ListFlagged("Rock Digger").empty());

    // One action with the board and Bob's rank expected after it. The steps build on each other,
    // so their order matters.
    struct Step {
        const char* what;
        std::function<bool()> act;
        std::vector<std::string> board;
        std::optional<std::int64_t> bobRank;
    };
    // Bob is 2 while Cheat's 99999 shows, and 1 while that machine is banned. Hiding Ann, who is
    // below him, changes nothing for him.
    const Step steps[] = {
        {"unhide the flagged", [&] { return store_->SetHidden(cheat, false, "mod", "checked"); },
         {"Cheat:99999", "Bob:900", "Ann:800"}, 2},
        {"hide an accepted", [&] { return store_->SetHidden(ann, true, "mod", ""); }, {"Cheat:99999", "Bob:900"}, 2},
        {"hide it again", [&] { return store_->SetHidden(ann, true, "mod", ""); }, {"Cheat:99999", "Bob:900"}, 2},
        {"ban a machine", [&] { return store_->Ban(UidOf(3), "mod", "bot"); }, {"Bob:900"}, 1},
        {"unban it", [&] { return store_->Unban(UidOf(3), "mod", ""); }, {"Cheat:99999", "Bob:900"}, 2},
        {"ban Bob", [&] { return store_->Ban(UidOf(1), "mod", ""); }, {"Cheat:99999"}, 2},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.what);
        // Hiding a result that is already hidden also succeeds, and it is recorded a second time.
        EXPECT_TRUE(step.act());
        EXPECT_EQ(Lines(BoardOf(0)), step.board);
        EXPECT_EQ(store_->RankOf(bob), step.bobRank);  // a banned machine's own rank stays as it would be
    }
    EXPECT_TRUE(store_->ReadResult(ann)->hidden);
    EXPECT_TRUE(store_->ReadPlayer("Star Miner", UidOf(1)).banned);

    // Unknown targets change nothing and record nothing.
    const auto before = store_->ListModeration(100).size();
    // The result answers whether the target was found: no result has this id, and machine 99 was
    // never banned, so both calls return false.
    EXPECT_FALSE(store_->SetHidden(987654, true, "mod", ""));
    EXPECT_FALSE(store_->Unban(UidOf(99), "mod", ""));
    EXPECT_EQ(store_->ListModeration(100).size(), before);

    const auto actions = store_->ListModeration(100);
    std::vector<std::string> record;
    // An empty note leaves the space before it, hence the trailing spaces in the expected lines.
    for (const ModerationAction& a : actions) record.push_back(a.action + " " + a.target + " " + a.actor + " " + a.note);
    // The newest action comes first: six steps, six lines, read from the ban of Bob back to the
    // first unhide.
    EXPECT_EQ(record, (std::vector<std::string>{
                          "ban " + UidOf(1) + " mod ", "unban " + UidOf(3) + " mod ", "ban " + UidOf(3) + " mod bot",
                          "hide " + std::to_string(ann) + " mod ", "hide " + std::to_string(ann) + " mod ",
                          "unhide " + std::to_string(cheat) + " mod checked"}));
    EXPECT_EQ(store_->ListModeration(2).size(), 2u);
    const auto bans = store_->ListBans();
    // Machine 3 was banned and unbanned, so the ban of machine 1 is the one left.
    ASSERT_EQ(bans.size(), 1u);
    EXPECT_EQ(bans[0].uid, UidOf(1));

    // A banned machine's new post is answered normally.
    const PostOutcome banned = store_->StorePacket(
        SamplePacket(DigestOf(++n), UidOf(1), kNow, {Accepted(SampleFields("Bob", 950))}));
    EXPECT_EQ(banned.scores.at(0).verdict, StoredVerdict::Accepted);
    // The sender is not told of the ban: 950 is ranked behind Cheat's 99999 as if it were on the
    // board, while the board below does not show it.
    EXPECT_EQ(banned.scores.at(0).rank, std::optional<std::int64_t>(2));
    EXPECT_EQ(Lines(BoardOf(0)), std::vector<std::string>{"Cheat:99999"});
}

// The boards from memory answer what ReadBoard does, or nothing where it
// would have to read the database: before the boards are loaded and for a
// later week or day than the one held. The boards load for the time of day
// that it is, so the queries are of now.
TEST_P(StoreContract, BoardsFromMemoryAreReadBoardsAnswerOrNone) {
    // Read once, so that the posts and queries of this test agree on one moment.
    const std::int64_t now = static_cast<std::int64_t>(std::time(nullptr));
    auto query = [&](std::int32_t mode, BoardPeriod period, std::int64_t limit, std::int64_t offset,
                     const std::string& game = "Star Miner") { return QueryOf(mode, period, limit, offset, game, now); };
    // Nothing has read or posted through this store yet, so the memory has no boards to answer
    // from.
    EXPECT_FALSE(store_->BoardFromMemory(query(0, BoardPeriod::All, 10, 0))) << "answered before the boards were loaded";
    int n = 0;  // a post loads the boards, for its ranks
    Post(++n, 1, "Ann", 700, now - 40);
    Post(++n, 2, "Bob", 900, now - 9 * 86400);  // before this week
    Post(++n, 3, "Cy", 700, now - 30);           // ties with Ann, later
    Post(++n, 1, "Ann", 800, now - 3 * 86400);   // Ann's best: this week or the last
    Post(++n, 4, "Hard", 5000, now, 2);
    store_->StorePacket(SamplePacket(DigestOf(++n), UidOf(5), now, {Flagged(SampleFields("Cheat", 99999), {"play"})}));

    // Pages within and past the end, each period, a mode without results and an unknown game. No
    // lines are written out, because whether Ann's result of three days ago is in this week
    // depends on the weekday; ReadBoard's answer is the measure.
    const BoardQuery cases[] = {
        query(0, BoardPeriod::All, 10, 0),   query(0, BoardPeriod::All, 1, 1),
        query(0, BoardPeriod::All, 10, 50),  query(0, BoardPeriod::Week, 10, 0),
        query(0, BoardPeriod::Day, 20, 0),   query(2, BoardPeriod::Day, 100, 0),
        query(1, BoardPeriod::All, 10, 0),   query(0, BoardPeriod::All, 10, 0, "No Such Game"),
    };
    // ReadBoard (which loads, and holds the day of now), then the memory's
    // answer.
    auto readThenHeld = [&](const BoardQuery& q) {
        return NormalThenMemory([&] { return Described(store_->ReadBoard(q)); },
                                [&] { return store_->BoardFromMemory(q); });
    };
    // The first round has Ann on the boards, the second runs after her machine's ban, so a memory
    // that missed the ban would differ from ReadBoard. The ban at the end of the second round
    // repeats the first and must succeed too.
    for (int round = 0; round < 2; ++round) {
        for (const BoardQuery& q : cases) {
            SCOPED_TRACE(q.game + " mode " + std::to_string(q.mode) + " period " +
                         std::to_string(static_cast<int>(q.period)) + " limit " + std::to_string(q.limit) +
                         " offset " + std::to_string(q.offset) + " round " + std::to_string(round));
            const auto [read, held] = readThenHeld(q);
            // Stops the test here, as the next line reads the board that held points to.
            ASSERT_TRUE(held);
            EXPECT_EQ(Described(*held), read);
        }
        // Moderation done, the memory answers the boards after it.
        EXPECT_TRUE(store_->Ban(UidOf(1), "mod", ""));
    }

    // A later week than the one held: the database's until ReadBoard has
    // read it.
    BoardQuery later = query(0, BoardPeriod::Week, 10, 0);
    // Seven days on is in the next ISO week, whatever weekday it is now.
    later.nowUtc = now + 7 * 86400;
    EXPECT_FALSE(store_->BoardFromMemory(later));
    Post(++n, 6, "Future", 100, later.nowUtc);
    const auto [read, held] = readThenHeld(later);
    ASSERT_TRUE(held);
    EXPECT_EQ(Described(*held), read);
    // Future's result is the only one of that week; the others were received at now or earlier.
    EXPECT_EQ(held->total, 1);
}

// Opens the same database twice more, then once with a version in it that is higher than the store
// knows.
TEST_P(StoreContract, MigrationsOnRestartAreNoOpsAndANewerSchemaIsRefused) {
    Post(1, 1, "Ann", 100);
    // Closes the store before the next one opens. Assigned directly, the new store would open
    // while the old one was still there.
    store_.reset();
    store_ = Open();
    store_.reset();
    store_ = Open();
    EXPECT_EQ(Lines(BoardOf(0)), std::vector<std::string>{"Ann:100"});
    // A connection of its own to the same database, past the store, to read and change the
    // schema's record.
    auto raw = scratch_->Raw();
    std::vector<std::string> versions;
    for (const SqlRow& row : raw->Query("SELECT version FROM schema_version ORDER BY version", {})) {
        versions.push_back(row.at(0).value_or("NULL"));
    }
    // Each version is there once after three openings; a migration that ran again would show as a
    // repeated entry or fail the opening.
    EXPECT_EQ(versions, (std::vector<std::string>{"1", "2", "3", "4", "5", "6", "7", "8", "9", "10", "11"}));

    // Version 99 is above 11, the highest there is, as if a newer server had migrated the
    // database.
    raw->Query("INSERT INTO schema_version (version, applied_utc) VALUES ($1, $2)",
               {SqlValue::Int(99), SqlValue::Int(0)});
    store_.reset();
    EXPECT_THROW(Open(), StoreError);
}

// Servers that start together on a new database migrate it once.
TEST_P(StoreContract, StoresOpenedTogetherMigrateOnce) {
    std::string whyNot;
    // A new database, since the fixture's own is already migrated by the time the test runs.
    const auto fresh = MakeScratchDatabase(GetParam(), whyNot);
    std::atomic<int> failures{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([&] {
            try {
                // Opening does the migration, so the store is not kept and closes again at once.
                OpenScoreStore(fresh->Setting(), fresh->DataFolder());
            } catch (const std::exception& e) {
                // Caught inside the thread, because an exception that leaves a thread's function
                // ends the whole test program.
                ADD_FAILURE() << e.what();
                failures++;
            }
        });
    }
    for (auto& thread : threads) thread.join();
    EXPECT_EQ(failures.load(), 0);
    const auto rows = fresh->Raw()->Query("SELECT COUNT(*) FROM schema_version", {});
    // Eleven rows, one per version, although four stores opened.
    EXPECT_EQ(rows.at(0).at(0).value_or(""), "11");
}

// Six threads post the same twelve packets: of the 72 calls, 12 store and 60 are answered as
// reposts, whichever thread comes first.
TEST_P(StoreContract, ConcurrentPostsKeepEachDigestOnce) {
    constexpr int kThreads = 6;
    constexpr int kPackets = 12;
    std::atomic<int> stored{0}, reposts{0}, failures{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        // The thread's number is copied, as the loop goes on to change it; the counters are shared
        // by reference and are atomic.
        threads.emplace_back([&, t] {
            for (int i = 0; i < kPackets; ++i) {
                try {
                    // Every thread posts the same packets: each is kept once.
                    const auto outcome = store_->StorePacket(SamplePacket(
                        DigestOf(500 + i), UidOf(i), kNow, {Accepted(SampleFields("P" + std::to_string(i), i))}));
                    (outcome.repost ? reposts : stored)++;
                    // One thread also reads the board between its posts, so that reads run
                    // alongside the writes.
                    if (t == 0) store_->ReadBoard(BoardQuery{"Star Miner", 0, BoardPeriod::All, kNow, 5, 0});
                } catch (const std::exception&) {
                    failures++;
                }
            }
        });
    }
    for (auto& thread : threads) thread.join();
    EXPECT_EQ(failures.load(), 0);
    EXPECT_EQ(stored.load(), kPackets);
    EXPECT_EQ(reposts.load(), kPackets * (kThreads - 1));
    EXPECT_EQ(BoardOf(0).total, kPackets);
}

// Posts of many threads at once are committed in shared transactions: each
// good one is kept with all its results, each bad one (a name not UTF-8, or
// a mode that the database refuses) is refused alone and leaves nothing,
// and the commits count every kept post.
TEST_P(StoreContract, PostsCommittedTogetherAreEachKeptOrRefusedOnTheirOwn) {
    // Guards the two counts below, which the commit callback changes while the threads post.
    std::mutex committedMutex;
    std::size_t commits = 0, committedPosts = 0;
    StoreOptions options;
    // Called with the number of posts that a commit held, so the sum can be set against the number
    // of posts made.
    options.onCommit = [&](std::size_t posts) {
        std::lock_guard<std::mutex> lock(committedMutex);
        ++commits;
        committedPosts += posts;
    };
    // A second store on the fixture's database, needed for the callback. The count of results
    // below holds because store_ posts nothing in this test.
    auto store = OpenScoreStore(scratch_->Setting(), scratch_->DataFolder(), options);
    constexpr int kThreads = 12;
    constexpr int kPerThread = 10;
    std::atomic<int> refused{0}, wrong{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&, t] {
            for (int i = 0; i < kPerThread; ++i) {
                // Different for each post, 1000 to 1119; it serves as digest, uid and points, and
                // the checks after the threads find the posts by it.
                const int n = 1000 + t * kPerThread + i;
                // The multiples of 7 from 1001 to 1113 are bad, 17 of the 120 posts.
                const bool bad = n % 7 == 0;
                PacketRecord packet = SamplePacket(
                    DigestOf(n), UidOf(n), kNow,
                    {Accepted(SampleFields("A" + std::to_string(n), n)), Accepted(SampleFields("B", n))});
                // Even numbers such as 1008 get the bad name, odd ones such as 1001 the bad mode.
                // The first result stays good in both, so a refusal has something to undo.
                if (bad && n % 2 == 0) packet.results[1].fields.name = "bad \xff";
                if (bad && n % 2 == 1) packet.results[1].fields.mode = 42;
                try {
                    const PostOutcome outcome = store->StorePacket(packet);
                    // Wrong if a bad post was taken, or if a good one came back as a repost or
                    // without its two results.
                    if (bad || outcome.repost || outcome.scores.size() != 2) wrong++;
                } catch (const StoreError&) {
                    (bad ? refused : wrong)++;
                }
            }
        });
    }
    for (auto& thread : threads) thread.join();
    int bad = 0;
    for (int n = 1000; n < 1000 + kThreads * kPerThread; ++n) {
        const auto found = store->FindPacket("Star Miner", DigestOf(n));
        if (n % 7 == 0) {
            ++bad;
            EXPECT_FALSE(found) << n;
        } else {
            ASSERT_TRUE(found) << n;
            EXPECT_EQ(found->scores.size(), 2u) << n;
        }
    }
    EXPECT_EQ(wrong.load(), 0);
    EXPECT_EQ(refused.load(), bad);
    const auto rows = scratch_->Raw()->Query("SELECT COUNT(*) FROM results", {});
    // Two results for each of the 103 good posts, 206 rows; one more would be left over from a
    // refused packet.
    EXPECT_EQ(rows.at(0).at(0).value_or(""), std::to_string(2 * (kThreads * kPerThread - bad)));
    std::lock_guard<std::mutex> lock(committedMutex);
    // The sum expected is all 120 posts, with the 17 refused ones counted in.
    EXPECT_EQ(committedPosts, static_cast<std::size_t>(kThreads * kPerThread));
    // This also holds if each post had a commit of its own, as how many share one depends on the
    // threads' timing.
    EXPECT_LE(commits, committedPosts);
}

// Runs each test once per engine; GetParam gives the engine's name, which also ends the test's
// name.
INSTANTIATE_TEST_SUITE_P(Engines, StoreContract, ::testing::Values("sqlite", "postgresql"),
                         [](const ::testing::TestParamInfo<std::string>& info) { return info.param; });

}  // namespace
}  // namespace hs::server::test
