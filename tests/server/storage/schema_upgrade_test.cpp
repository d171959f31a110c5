// A database of the schema before review (version 3), with posts, results
// of every verdict and visibility, a rejection, a ban and moderation, opened
// by this store: everything is carried over, each kept result gets the
// review its state means, and packets are unique per game from then on.
#include <gtest/gtest.h>

#include "server/storage/migrations.h"
#include "server/storage/score_store.h"
#include "server/storage/sql_dialect.h"
#include "store_test_support.h"

namespace hs::server::test {
namespace {

constexpr std::int64_t kThen = 1798000000;  // when the old server kept them
constexpr std::int64_t kNow = 1798632000;

class SchemaUpgrade : public ::testing::TestWithParam<std::string> {
protected:
    void SetUp() override {
        std::string whyNot;
        scratch_ = MakeScratchDatabase(GetParam(), whyNot);
        if (!scratch_) GTEST_SKIP() << whyNot;
        raw_ = scratch_->Raw();
        ApplyMigrations(*raw_, GetParam() == "sqlite" ? kSqliteDialect : kPostgresDialect, 3);
    }

    std::int64_t Insert(const std::string& sql, const std::vector<SqlValue>& values) {
        const auto rows = raw_->Query(sql + " RETURNING id", values);
        return std::stoll(*rows.at(0).at(0));
    }

    std::int64_t Packet(const std::string& digest, std::int64_t game, const std::string& uid, std::int64_t at) {
        return Insert("INSERT INTO packets (digest, game_id, received_utc, client_address, uid, game_ver, game_ident,"
                      " size_bytes) VALUES ($1, $2, $3, '10.0.0.7', $4, '1.0', 'run-1', 640)",
                      {SqlValue::Text(digest), SqlValue::Int(game), SqlValue::Int(at), SqlValue::Text(uid)});
    }

    std::int64_t Result(std::int64_t packet, int position, std::int64_t game, std::int64_t player,
                        const std::string& uid, const std::string& name, int points, const char* verdict,
                        const std::string& reasons, int hidden) {
        const ResultFields f = SampleFields(name, points);
        return Insert(
            "INSERT INTO results (packet_id, position, game_id, player_id, uid, received_utc, name, points, mode,"
            " ptime, mknum, kknum, mlen, psp, ran, rin, rdl, rex, tstamp, pstat, tstat, lstat, sstat, llstat,"
            " verdict, reasons, hidden) VALUES ($1, $2, $3, $4, $5, $6, $7, $8, 0, $9, $10, $11, $12, $13, $14,"
            " $15, $16, $17, $18, $19, $20, $21, $22, $23, $24, $25, $26)",
            {SqlValue::Int(packet), SqlValue::Int(position), SqlValue::Int(game), SqlValue::Int(player),
             SqlValue::Text(uid), SqlValue::Int(kThen), SqlValue::Text(name), SqlValue::Int(points),
             SqlValue::Int(f.ptime), SqlValue::Int(f.mknum), SqlValue::Int(f.kknum), SqlValue::Int(f.mlen),
             SqlValue::Int(f.psp), SqlValue::Int(f.ran), SqlValue::Int(f.rin), SqlValue::Int(f.rdl),
             SqlValue::Int(f.rex), SqlValue::Text(f.tstamp), SqlValue::Text(f.pstat), SqlValue::Text(f.tstat),
             SqlValue::Text(f.lstat), SqlValue::Text(f.sstat), SqlValue::Text(f.llstat), SqlValue::Text(verdict),
             SqlValue::Text(reasons), SqlValue::Int(hidden)});
    }

    std::unique_ptr<ScratchDatabase> scratch_;
    std::unique_ptr<SqlConnection> raw_;
};

TEST_P(SchemaUpgrade, CarriesEveryPostResultAndVerdictOver) {
    // What a server of version 3 kept.
    const std::int64_t star = Insert("INSERT INTO games (name) VALUES ('Star Miner')", {});
    const std::int64_t rock = Insert("INSERT INTO games (name) VALUES ('Rock Digger')", {});
    std::int64_t players[3];
    for (int i = 0; i < 3; ++i) {
        players[i] = Insert("INSERT INTO players (uid, first_seen_utc, last_seen_utc) VALUES ($1, $2, $2)",
                            {SqlValue::Text(UidOf(i + 1)), SqlValue::Int(kThen)});
    }
    for (const auto& [player, name] : {std::pair(0, "Ann"), std::pair(0, "Bo"), std::pair(1, "Cy"), std::pair(2, "Dan")})
        raw_->Query("INSERT INTO player_names (player_id, name, first_seen_utc) VALUES ($1, $2, $3)",
                    {SqlValue::Int(players[player]), SqlValue::Text(name), SqlValue::Int(kThen)});
    const std::int64_t p1 = Packet(DigestOf(1), star, UidOf(1), kThen);
    const std::int64_t p2 = Packet(DigestOf(2), star, UidOf(2), kThen);
    const std::int64_t p3 = Packet(DigestOf(3), rock, UidOf(1), kThen);
    const std::int64_t p4 = Packet(DigestOf(4), star, UidOf(3), kThen);
    const std::int64_t accepted = Result(p1, 0, star, players[0], UidOf(1), "Ann", 500, "accepted", "", 0);
    const std::int64_t waiting = Result(p1, 1, star, players[0], UidOf(1), "Bo", 900, "flagged",
                                        "build: unknown build (REx 1, RDl 2, RIn 3)", 1);
    const std::int64_t letThrough = Result(p2, 0, star, players[1], UidOf(2), "Cy", 700, "flagged", "play: slow", 0);
    const std::int64_t hiddenByHand = Result(p3, 0, rock, players[0], UidOf(1), "Ann", 300, "accepted", "", 1);
    const std::int64_t banned = Result(p4, 0, star, players[2], UidOf(3), "Dan", 800, "accepted", "", 0);
    raw_->Query("INSERT INTO rejections (packet_id, position, name, points, mode, reasons)"
                " VALUES ($1, 1, 'Cy', 99999, 0, 'time: TStamp is not a date')",
                {SqlValue::Int(p2)});
    raw_->Query("INSERT INTO bans (uid, since_utc, actor, note) VALUES ($1, $2, 'mod', 'a bot')",
                {SqlValue::Text(UidOf(3)), SqlValue::Int(kThen)});
    for (const auto& [action, target] : {std::pair("unhide", std::to_string(letThrough)),
                                         std::pair("hide", std::to_string(hiddenByHand)), std::pair("ban", UidOf(3))})
        raw_->Query("INSERT INTO moderation_actions (at_utc, action, target, actor, note) VALUES ($1, $2, $3, 'mod', '')",
                    {SqlValue::Int(kThen), SqlValue::Text(action), SqlValue::Text(target)});

    const auto store = OpenScoreStore(scratch_->Setting(), scratch_->DataFolder());
    EXPECT_EQ(raw_->Query("SELECT MAX(version) FROM schema_version").at(0).at(0).value_or(""),
              std::to_string(StoreMigrations().back().version));

    // Every result as it was, with the review its state means.
    struct Kept {
        std::int64_t id;
        const char* name;
        StoredVerdict verdict;
        bool hidden;
        ReviewState review;
    };
    for (const Kept& k : {Kept{accepted, "Ann", StoredVerdict::Accepted, false, ReviewState::None},
                          Kept{waiting, "Bo", StoredVerdict::Flagged, true, ReviewState::Pending},
                          Kept{letThrough, "Cy", StoredVerdict::Flagged, false, ReviewState::Accepted},
                          Kept{hiddenByHand, "Ann", StoredVerdict::Accepted, true, ReviewState::None},
                          Kept{banned, "Dan", StoredVerdict::Accepted, false, ReviewState::None}}) {
        SCOPED_TRACE(k.id);
        const auto r = store->ReadResult(k.id);
        ASSERT_TRUE(r);
        EXPECT_EQ(r->fields.name, k.name);
        EXPECT_EQ(r->verdict, k.verdict);
        EXPECT_EQ(r->hidden, k.hidden);
        EXPECT_EQ(r->review, k.review);
        EXPECT_EQ(r->fields.pstat, SampleFields("", 0).pstat);
        EXPECT_EQ(r->gameId, "run-1");
    }
    EXPECT_EQ(store->ReadResult(waiting)->reasons, std::vector<std::string>{"build: unknown build (REx 1, RDl 2, RIn 3)"});
    const auto pending = store->ListFlagged("", true);
    ASSERT_EQ(pending.size(), 1u);
    EXPECT_EQ(pending[0].id, waiting);

    const Board board = store->ReadBoard(BoardQuery{"Star Miner", 0, BoardPeriod::All, kNow, 10, 0});
    ASSERT_EQ(board.entries.size(), 2u);
    EXPECT_EQ(board.entries[0].name + board.entries[1].name, "CyAnn");
    EXPECT_EQ(store->ListBans().size(), 1u);
    EXPECT_EQ(store->ListModeration(10).size(), 3u);
    EXPECT_EQ(store->ReadPlayer("Star Miner", UidOf(1)).names, (std::vector<std::string>{"Ann", "Bo"}));

    // A repost of a kept packet answers as before, its rejection included.
    const PostOutcome again = store->StorePacket(SamplePacket(DigestOf(2), UidOf(2), kNow, {}));
    EXPECT_TRUE(again.repost);
    EXPECT_EQ(again.packetId, p2);
    ASSERT_EQ(again.scores.size(), 2u);
    EXPECT_EQ(again.scores[1].verdict, StoredVerdict::Rejected);
    EXPECT_EQ(again.scores[1].reasons, std::vector<std::string>{"time: TStamp is not a date"});
    // The same packet in another game is that game's now; new ids follow the old.
    const PostOutcome elsewhere =
        store->StorePacket(SamplePacket(DigestOf(1), UidOf(1), kNow, {Accepted(SampleFields("Ann", 50))}, "Rock Digger"));
    EXPECT_FALSE(elsewhere.repost);
    EXPECT_GT(elsewhere.packetId, p4);
    EXPECT_GT(*elsewhere.scores.at(0).resultId, banned);

    // The kept machines get their public ids once; the boards show them.
    EXPECT_EQ(store->AssignPlayerIds([](const std::string& uid) { return "id-" + uid.substr(28); }), 3);
    EXPECT_EQ(store->AssignPlayerIds([](const std::string&) { return std::string("again"); }), 0);
    EXPECT_EQ(store->ReadBoard(BoardQuery{"Star Miner", 0, BoardPeriod::All, kNow, 10, 0}).entries.at(0).playerId,
              "id-" + UidOf(2).substr(28));
    EXPECT_EQ(store->UidOfPlayer("id-" + UidOf(1).substr(28)), UidOf(1));

    // The rebuilt packets are still what the results point at.
    EXPECT_THROW(raw_->Query("DELETE FROM packets WHERE id = $1", {SqlValue::Int(p1)}), StoreError);
}

INSTANTIATE_TEST_SUITE_P(Engines, SchemaUpgrade, ::testing::Values("sqlite", "postgresql"),
                         [](const ::testing::TestParamInfo<std::string>& info) { return info.param; });

}  // namespace
}  // namespace hs::server::test
