// The boards in memory against the database's own answers, on every engine:
// a fixture of ties, several names per machine, flagged and hidden results,
// bans, and receipts on the edges of the day and the week, compared page by
// page and rank by rank after each post and each moderation step, after a
// restart (the load from the database), and while another process moderates
// or (PostgreSQL) posts.
#include <gtest/gtest.h>

#include <chrono>
#include <ctime>
#include <functional>
#include <mutex>
#include <thread>
#include <utility>

#include <unistd.h>

#include "server/storage/board_period.h"
#include "server/storage/board_source.h"
#include "server/storage/packet_set.h"
#include "server/storage/packet_writer.h"
#include "server/storage/score_store.h"
#include "server/storage/sql_dialect.h"
#include "store_test_support.h"

namespace hs::server::test {
namespace {

class BoardsInMemory : public ScratchStoreTest {
protected:
    void SetUp() override {
        ScratchStoreTest::SetUp();
        if (IsSkipped()) return;
        raw_ = scratch_->Raw();
        now_ = static_cast<std::int64_t>(std::time(nullptr));
        day_ = PeriodRange(BoardPeriod::Day, now_);
        week_ = PeriodRange(BoardPeriod::Week, now_);
    }

    struct Post {
        int uid;
        const char* name;
        std::int32_t points;
        std::int32_t mode;
        std::int64_t at;
        bool flagged = false;
        const char* game = "Star Miner";
    };

    // Posts each as a packet of its own; its answer's ranks are the database's.
    std::vector<ResultId> PostAll(const std::vector<Post>& posts) {
        std::vector<ResultId> ids;
        for (const Post& p : posts) {
            ResultFields fields = SampleFields(p.name, p.points, p.mode);
            fields.ptime = 100 + static_cast<std::int32_t>(ids_.size());
            const PostOutcome outcome = store_->StorePacket(SamplePacket(
                DigestOf(++packets_), UidOf(p.uid), p.at,
                {p.flagged ? Flagged(fields, {"history"}) : Accepted(fields)}, p.game));
            const ScoreOutcome& score = outcome.scores.at(0);
            EXPECT_EQ(score.rank, RankFrom(*raw_, *score.resultId)) << p.name << " " << p.points;
            ids.push_back(*score.resultId);
            ids_.push_back(*score.resultId);
        }
        return ids;
    }

    struct Asked {
        BoardPeriod period;
        std::int64_t now;
    };

    // Every board of the fixture in pages, and every result's rank, as the
    // store (by default the test's) answers them against the database; the
    // differences.
    std::vector<std::string> Differences(const std::vector<Asked>& asked, ScoreStore* of = nullptr) {
        ScoreStore& store = of ? *of : *store_;
        struct Page {
            std::int64_t limit, offset;
        };
        const Page pages[] = {{1000, 0}, {3, 0}, {3, 2}, {2, 5}, {5, 100}, {0, 0}, {4, -3}};
        std::vector<std::string> differ;
        for (const char* game : {"Star Miner", "Moon Miner", "No Such Game"}) {
            for (std::int32_t mode : {0, 1, 2}) {
                for (const Asked& a : asked) {
                    for (const Page& page : pages) {
                        BoardQuery query;
                        query.game = game;
                        query.mode = mode;
                        query.period = a.period;
                        query.nowUtc = a.now;
                        query.limit = page.limit;
                        query.offset = page.offset;
                        const std::string got = Described(store.ReadBoard(query));
                        const std::string want = Described(ReadBoardFrom(*raw_, query));
                        if (got != want) {
                            differ.push_back(std::string(game) + " mode " + std::to_string(mode) + " period " +
                                             std::to_string(static_cast<int>(a.period)) + " at " +
                                             std::to_string(a.now) + " page " + std::to_string(page.offset) +
                                             "+" + std::to_string(page.limit) + ":\n  store    " + got +
                                             "\n  database " + want);
                        }
                    }
                }
            }
        }
        for (const ResultId id : ids_) {
            const auto got = store.RankOf(id);
            const auto want = RankFrom(*raw_, id);
            if (got != want) {
                differ.push_back("rank of " + std::to_string(id) + ": store " + (got ? std::to_string(*got) : "none") +
                                 ", database " + (want ? std::to_string(*want) : "none"));
            }
        }
        return differ;
    }

    std::vector<Asked> Periods() const {
        return {{BoardPeriod::All, now_},
                {BoardPeriod::Week, now_},
                {BoardPeriod::Day, now_},
                {BoardPeriod::Day, now_ - 86400},          // another day: from the database
                {BoardPeriod::Week, now_ - 7 * 86400}};   // another week
    }

    void ExpectSameBoards(const std::string& when, ScoreStore* of = nullptr) {
        for (const std::string& difference : Differences(Periods(), of)) ADD_FAILURE() << when << ": " << difference;
    }

    // Waits (at most 10 s) until the store follows a change made elsewhere.
    void ExpectFollowed(const std::string& when, ScoreStore* of = nullptr) {
        for (int round = 0; round < 200 && !Differences(Periods(), of).empty(); ++round)
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        ExpectSameBoards(when, of);
    }

    // The fixture: ties, names, verdicts and the edges of the periods.
    std::vector<ResultId> PostFixture() {
        const std::int64_t today = day_.from, monday = week_.from;
        return PostAll({
            {1, "Ann", 500, 0, now_},
            {1, "Ann", 700, 0, monday},                 // Ann's best, of this week's first second
            {1, "Annie", 650, 0, today},                 // the same machine under another name
            {2, "Bob", 700, 0, monday},                  // a tie with Ann: the lower id first
            {2, "Bob", 700, 0, monday - 1},              // the same points earlier: Bob's best of all time
            {3, "Carol", 900, 0, today - 1},             // yesterday's last second
            {3, "Carol", 800, 0, now_},
            {3, "Carol", 950, 0, day_.to},               // tomorrow's first second
            {4, "Dave", 999, 0, now_},
            {4, "Dave", 100, 1, now_},
            {5, "Eve", 5000, 0, now_, true},             // flagged: hidden, off the boards
            {5, "Eve", 10, 0, now_},
            {6, "Fay", 700, 0, monday},                  // a tie of points and time with Ann and Bob
            {7, "Gus", -5, 0, now_ - 40 * 86400},        // long ago, below zero
            {8, "Hal", 300, 1, today, false, "Moon Miner"},
            {8, "Hal", 300, 1, today, false, "Moon Miner"},  // the same again: a new id behind it
            {9, "Ivy", 120, 2, week_.to - 1},            // this week's last second
        });
    }

    std::unique_ptr<SqlConnection> raw_;
    std::int64_t now_ = 0;
    TimeRange day_{0, 0}, week_{0, 0};
    int packets_ = 0;
    std::vector<ResultId> ids_;
};

TEST_P(BoardsInMemory, AnswerAsTheDatabaseThroughPostsModerationAndARestart) {
    const std::vector<ResultId> ids = PostFixture();
    ExpectSameBoards("posted");

    const ResultId carolsBest = ids[7], evesFlagged = ids[10], annsBest = ids[1];
    struct Step {
        const char* what;
        std::function<bool()> run;
    };
    const Step steps[] = {
        {"Carol's best hidden", [&] { return store_->SetHidden(carolsBest, true, "t", ""); }},
        {"Eve's flagged result rejected", [&] { return store_->Review(evesFlagged, false, "t", ""); }},
        {"Eve's flagged result accepted", [&] { return store_->Review(evesFlagged, true, "t", ""); }},
        {"Eve's flagged result hidden", [&] { return store_->SetHidden(evesFlagged, true, "t", ""); }},
        {"Eve's flagged result shown", [&] { return store_->SetHidden(evesFlagged, false, "t", ""); }},
        {"Ann's best hidden", [&] { return store_->SetHidden(annsBest, true, "t", ""); }},
        {"Dave banned", [&] { return store_->Ban(UidOf(4), "t", ""); }},
        {"a banned machine posts", [&] { return PostAll({{4, "Dave", 2000, 0, now_}, {4, "Dave", 50, 1, now_}}).size() == 2; }},
        {"Bob banned, a UID without results banned", [&] { return store_->Ban(UidOf(2), "t", "") && store_->Ban(UidOf(77), "t", ""); }},
        {"Dave unbanned", [&] { return store_->Unban(UidOf(4), "t", ""); }},
        {"Carol's best shown again", [&] { return store_->SetHidden(carolsBest, false, "t", ""); }},
        {"posts after moderation", [&] { return PostAll({{2, "Bob", 9999, 0, now_}, {3, "Carol", 900, 0, day_.from}}).size() == 2; }},
    };
    for (const Step& step : steps) {
        ASSERT_TRUE(step.run()) << step.what;
        ExpectSameBoards(step.what);
    }

    store_.reset();
    store_ = Open();
    ExpectSameBoards("after a restart");

    // A later day asked for moves the day held on; the one before is then
    // the database's.
    for (const std::string& difference :
         Differences({{BoardPeriod::Day, day_.to}, {BoardPeriod::Week, day_.to}, {BoardPeriod::Day, now_}}))
        ADD_FAILURE() << "tomorrow: " << difference;
    PostAll({{10, "Jo", 77, 0, day_.to + 5}, {10, "Jo", 78, 0, now_}});
    for (const std::string& difference :
         Differences({{BoardPeriod::Day, day_.to}, {BoardPeriod::Day, now_}, {BoardPeriod::All, now_}}))
        ADD_FAILURE() << "posted for tomorrow: " << difference;
}

TEST_P(BoardsInMemory, FollowAnotherProcesssModeration) {
    const std::vector<ResultId> ids = PostFixture();
    ExpectSameBoards("posted");
    // The admin command opens a store of its own.
    std::unique_ptr<ScoreStore> admin = Open();
    ASSERT_TRUE(admin->Ban(UidOf(3), "admin", ""));
    ExpectFollowed("Carol banned by another process");
    ASSERT_TRUE(admin->SetHidden(ids[8], true, "admin", ""));
    ExpectFollowed("Dave's best hidden by another process");
    ASSERT_TRUE(admin->Unban(UidOf(3), "admin", ""));
    ASSERT_TRUE(admin->Review(ids[10], true, "admin", ""));
    ExpectFollowed("Carol unbanned and Eve's flagged result accepted by another process");
    ASSERT_TRUE(admin->Review(ids[10], false, "admin", ""));
    ExpectFollowed("Eve's result rejected by another process");
}

TEST_P(BoardsInMemory, FollowAnotherInstancesPosts) {
    if (GetParam() != "postgresql") GTEST_SKIP() << "one server at a time posts to a SQLite file";
    PostFixture();
    ExpectSameBoards("posted");
    // A server killed between a commit and its notice: its packet is heard
    // of when a server next starts to post.
    const PacketRecord unannounced =
        SamplePacket(DigestOf(999), UidOf(30), now_, {Accepted(SampleFields("Quiet", 123456))});
    const std::vector<PacketWrite> written = WritePackets(*raw_, kPostgresDialect, {&unannounced});
    ids_.push_back(*written.at(0).scores.at(0).resultId);
    std::unique_ptr<ScoreStore> other = Open();
    for (int n = 0; n < 40; ++n) {
        const PostOutcome outcome = other->StorePacket(
            SamplePacket(DigestOf(1000 + n), UidOf(20 + n % 7), now_ - n * 3600,
                         {Accepted(SampleFields("Other" + std::to_string(n % 3), 400 + n % 11, n % 2)),
                          Flagged(SampleFields("Other", 90000, 0), {"history"})}));
        ids_.push_back(*outcome.scores.at(0).resultId);
    }
    ExpectFollowed("another instance posted");
}

// Two instances post at once while both moderate, a packet is kept without
// its notice and a third instance starts: each follows the others by what
// they announce (and, for the unannounced packet, by the ids it does not
// know), never by loading its boards anew, and ends with the boards that
// the database holds, as a store that loads them now does.
TEST_P(BoardsInMemory, InstancesFollowInterleavedPostsAndModeration) {
    if (GetParam() != "postgresql") GTEST_SKIP() << "one server at a time posts to a SQLite file";
    PostFixture();
    std::unique_ptr<ScoreStore> other = Open();
    ExpectSameBoards("posted", other.get());
    constexpr int kRounds = 12;
    std::mutex idsMutex;
    std::vector<ResultId> flagged[2];
    auto poster = [&](ScoreStore& store, int which) {
        for (int n = 0; n < kRounds * 4; ++n) {
            const int packet = 2000 + which * 1000 + n;
            const PostOutcome outcome = store.StorePacket(SamplePacket(
                DigestOf(packet), UidOf(40 + (n + which) % 9), now_ - (n % 5) * 20000,
                {Accepted(SampleFields("P" + std::to_string(n % 4), 300 + (n * 37) % 500, n % 3)),
                 Flagged(SampleFields("P" + std::to_string(n % 4), 700 + n, n % 3), {"history"})}));
            std::lock_guard<std::mutex> lock(idsMutex);
            ids_.push_back(*outcome.scores.at(0).resultId);
            ids_.push_back(*outcome.scores.at(1).resultId);
            flagged[which].push_back(*outcome.scores.at(1).resultId);
        }
    };
    std::thread postsA(poster, std::ref(*store_), 0), postsB(poster, std::ref(*other), 1);
    for (int round = 0; round < kRounds; ++round) {
        ScoreStore& moderator = round % 2 ? *store_ : *other;  // each moderates the other's posts too
        std::vector<ResultId> held;
        {
            std::lock_guard<std::mutex> lock(idsMutex);
            held = flagged[round % 2 ? 1 : 0];
        }
        if (!held.empty()) {
            ASSERT_TRUE(moderator.Review(held.back(), round % 3 != 0, "t", "")) << round;
            if (held.size() > 1) {
                ASSERT_TRUE(moderator.Review(held[held.size() - 2], true, "t", "")) << round;
            }
        }
        const std::string uid = UidOf(40 + round % 9);
        if (round % 4 == 1) {
            ASSERT_TRUE(moderator.Ban(uid, "t", "")) << round;
        } else if (round % 4 == 3) {
            ASSERT_TRUE(moderator.Unban(UidOf(40 + (round - 2) % 9), "t", "")) << round;
        }
        if (round == kRounds / 2) {
            // Kept by a server that stopped before its notice, then another
            // server starts to post.
            const PacketRecord quiet =
                SamplePacket(DigestOf(5000), UidOf(60), now_, {Accepted(SampleFields("Quiet", 123456, 1))});
            const std::vector<PacketWrite> written = WritePackets(*raw_, kPostgresDialect, {&quiet});
            {
                std::lock_guard<std::mutex> lock(idsMutex);
                ids_.push_back(*written.at(0).scores.at(0).resultId);
            }
            std::unique_ptr<ScoreStore> third = Open();
            const PostOutcome outcome = third->StorePacket(
                SamplePacket(DigestOf(5001), UidOf(61), now_, {Accepted(SampleFields("Third", 4242, 2))}));
            std::lock_guard<std::mutex> lock(idsMutex);
            ids_.push_back(*outcome.scores.at(0).resultId);
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(30));
    }
    postsA.join();
    postsB.join();
    ExpectFollowed("the first instance", store_.get());
    ExpectFollowed("the second instance", other.get());
    std::unique_ptr<ScoreStore> fresh = Open();
    ExpectSameBoards("a store loaded now", fresh.get());
}

// An instance whose listening connection the database dropped, again and
// again, while it and another instance post and moderate: each time it
// reads its boards anew (what it posts and moderates meanwhile kept), and
// ends with the database's boards.
TEST_P(BoardsInMemory, AnInstanceThatLostItsNoticesReadsItsBoardsAnew) {
    if (GetParam() != "postgresql") GTEST_SKIP() << "the notices are PostgreSQL's";
    PostFixture();
    const std::string application = "hscore_boards_lost_" + std::to_string(getpid());
    std::unique_ptr<ScoreStore> listener = OpenScoreStore(scratch_->Setting() + "&application_name=" + application, "");
    ExpectSameBoards("loaded", listener.get());
    std::mutex idsMutex;
    auto poster = [&](ScoreStore& store, int which) {
        for (int n = 0; n < 60; ++n) {
            const PostOutcome outcome = store.StorePacket(SamplePacket(
                DigestOf(7000 + which * 1000 + n), UidOf(70 + n % 5), now_,
                {Accepted(SampleFields("L" + std::to_string(n % 3), 200 + (n * 53) % 900, n % 3))}));
            std::lock_guard<std::mutex> lock(idsMutex);
            ids_.push_back(*outcome.scores.at(0).resultId);
        }
    };
    std::thread own(poster, std::ref(*listener), 0), others(poster, std::ref(*store_), 1);
    for (int drop = 0; drop < 6; ++drop) {
        raw_->Query("SELECT pg_terminate_backend(pid) FROM pg_stat_activity"
                    " WHERE application_name = $1 AND query LIKE 'LISTEN%'",
                    {SqlValue::Text(application)});
        ScoreStore& moderator = drop % 2 ? *listener : *store_;
        if (drop == 1) {
            ASSERT_TRUE(moderator.Ban(UidOf(71), "t", ""));
        } else if (drop == 4) {
            ASSERT_TRUE(moderator.Unban(UidOf(71), "t", ""));
        } else {
            ASSERT_TRUE(moderator.SetHidden(ids_.at(static_cast<std::size_t>(drop)), drop % 3 == 0, "t", ""));
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(40));
    }
    own.join();
    others.join();
    ExpectFollowed("the instance that lost its notices", listener.get());
    ExpectFollowed("the other instance");
}

// A connection that, as the boards' load reaches the results, first has
// another connection keep a packet: a new machine's, whose player the load
// has read no public id of.
class PacketKeptBeforeTheResults : public SqlConnection {
public:
    PacketKeptBeforeTheResults(SqlConnection& db, std::function<void()> keep) : db_(db), keep_(std::move(keep)) {}
    std::vector<SqlRow> Query(const std::string& sql, const std::vector<SqlValue>& params) override {
        return db_.Query(sql, params);
    }
    void Stream(const std::string& sql, const std::vector<SqlValue>& params,
                const std::function<void(const SqlFields&)>& row) override {
        if (sql.find("FROM results") != std::string::npos && keep_) std::exchange(keep_, nullptr)();
        db_.Stream(sql, params, row);
    }
    void Execute(const std::string& script) override { db_.Execute(script); }

private:
    SqlConnection& db_;
    std::function<void()> keep_;
};

// A packet kept while the boards load (another instance's post, or this
// one's writer between the load's reads) is left to its own load by id: it
// is not among the packets known, and its results come with their player's
// public id. Put on the boards by the load, a result had no public id, and
// the packet loaded again changed nothing: instances showed one board with
// and one without it.
TEST_P(BoardsInMemory, APacketKeptWhileTheBoardsLoadComesWithItsPlayersPublicId) {
    PostFixture();
    const SqlDialect& dialect = GetParam() == "postgresql" ? kPostgresDialect : kSqliteDialect;
    PacketRecord late = SamplePacket(DigestOf(999), UidOf(77), now_, {Accepted(SampleFields("Late", 999999))});
    late.playerId = "0123456789abcdef01234567";
    PacketId lateId = 0;
    std::unique_ptr<SqlConnection> writer = scratch_->Raw();
    PacketKeptBeforeTheResults loading(*raw_, [&] {
        lateId = WritePackets(*writer, dialect, {&late}).at(0).packetId;
    });
    PacketSet known;
    BoardIndex index;
    index.Reset(LoadBoards(loading, week_, day_, known));
    ASSERT_NE(lateId, 0);
    EXPECT_FALSE(known.Contains(lateId));
    index.Add(LoadPacketResults(*raw_, {lateId}, nullptr));
    const std::optional<Board> board = index.Read(BoardQuery{"Star Miner", 0, BoardPeriod::All, now_, 1, 0});
    ASSERT_TRUE(board && !board->entries.empty());
    EXPECT_EQ(board->entries[0].name, "Late");
    EXPECT_EQ(board->entries[0].playerId, late.playerId);
}

// A set of packet ids: ids far apart (each range of its own bits), the ends
// of a range, and an id given twice.
TEST(PacketSet, HoldsEachIdGiven) {
    PacketSet set;
    const std::vector<PacketId> ids = {1, 63, 64, 65535, 65536, 65537, 1LL << 40, (1LL << 40) + 64};
    for (const PacketId id : ids) set.Insert(id);
    set.Insert(64);
    EXPECT_EQ(set.Size(), ids.size());
    for (const PacketId id : ids) EXPECT_TRUE(set.Contains(id)) << id;
    for (const PacketId id : {0LL, 2LL, 62LL, 65LL, 65534LL, 65538LL, (1LL << 40) + 1, 1LL << 41})
        EXPECT_FALSE(set.Contains(id)) << id;
}

// Batches committed at once by several writers reach the boards in either
// order: each player's best (points, then the earlier received, then the
// lower id) and every rank are the same either way.
TEST(BoardIndex, BatchesInEitherOrderMakeTheSameBoards) {
    const std::int64_t now = 1798632000;  // a Wednesday noon, UTC
    const TimeRange week = PeriodRange(BoardPeriod::Week, now), day = PeriodRange(BoardPeriod::Day, now);
    auto result = [](ResultId id, const char* uid, const char* name, std::int32_t points, std::int64_t at) {
        IndexedResult r;
        r.resultId = id;
        r.game = "Star Miner";
        r.uid = uid;
        r.name = name;
        r.points = points;
        r.receivedUtc = at;
        return r;
    };
    // Ties of one player across the batches: the same points earlier (the
    // later batch's id lower), and the same points and time (the lower id).
    const std::vector<IndexedResult> first = {
        result(10, "u1", "Ann", 500, now), result(11, "u2", "Bob", 700, now),
        result(12, "u3", "Cy", 300, week.from - 5), result(13, "u4", "Di", 900, day.from + 1)};
    const std::vector<IndexedResult> second = {
        result(4, "u1", "Ann", 500, now - 60), result(14, "u2", "Bob", 700, now),
        result(15, "u3", "Cy", 300, week.from), result(16, "u4", "Di", 901, day.from - 1),
        result(17, "u5", "Ed", 700, now)};
    auto boards = [&](const std::vector<IndexedResult>& a, const std::vector<IndexedResult>& b) {
        BoardIndex index;
        index.Reset(week, day, {}, {}, {}, {});
        index.Add(a);
        index.Add(b);
        std::string text;
        for (BoardPeriod period : {BoardPeriod::All, BoardPeriod::Week, BoardPeriod::Day}) {
            text += Described(*index.Read(BoardQuery{"Star Miner", 0, period, now, 1000, 0})) + "\n";
        }
        for (const auto* batch : {&first, &second})
            for (const IndexedResult& r : *batch) text += std::to_string(index.RankOf(r)) + " ";
        return text;
    };
    const std::string ab = boards(first, second), ba = boards(second, first);
    EXPECT_EQ(ab, ba);
    EXPECT_NE(ab.find("total 5 | 1 16 u4 Di 901"), std::string::npos) << ab;
    EXPECT_NE(ab.find("| 2 11 u2 Bob 700"), std::string::npos) << "the same points and time: the lower id";
    EXPECT_NE(ab.find(" 4 u1 Ann 500"), std::string::npos) << "the same points: the earlier one";
}

INSTANTIATE_TEST_SUITE_P(Engines, BoardsInMemory, ::testing::Values("sqlite", "postgresql"),
                         [](const ::testing::TestParamInfo<std::string>& info) { return info.param; });

}  // namespace
}  // namespace hs::server::test
