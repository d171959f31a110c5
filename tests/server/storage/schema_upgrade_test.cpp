// A database of the schema before review (version 3), with posts, results
// of every verdict and visibility, a rejection, a ban and moderation, opened
// by this store: everything is carried over, each kept result gets the
// review its state means, and packets are unique per game from then on.
#include <gtest/gtest.h>

#include "server/storage/migrations.h"
#include "server/storage/score_store.h"
#include "server/storage/sql_dialect.h"
#include "server/storage/stored_text.h"
#include "store_test_support.h"

namespace hs::server::test {
namespace {

// Checks what opening a store does to a database left behind at schema version 3 or 7. Each test
// brings a scratch database up to the old version, fills it with plain SQL over a raw connection,
// and only then calls OpenScoreStore, which applies the remaining migrations. The outcome is read
// back mostly through the store's own methods, and through the raw connection for version numbers,
// row counts and foreign keys. The order matters: rows inserted after the store is opened would
// never pass through the migrations. The tests run once for each database engine.
constexpr std::int64_t kThen = 1798000000;  // when the old server kept them
constexpr std::int64_t kNow = 1798632000;

class SchemaUpgrade : public ::testing::TestWithParam<std::string> {
protected:
    // A scratch database that can't be made skips the test with the reason given. GTEST_SKIP in
    // SetUp also keeps the test body from running, so the tests can use raw_ without a null check.
    void SetUp() override {
        std::string whyNot;
        scratch_ = MakeScratchDatabase(GetParam(), whyNot);
        if (!scratch_) GTEST_SKIP() << whyNot;
        raw_ = scratch_->Raw();
    }

    // The database as a server of that schema version made it.
    void MadeBy(int version) {
        // Stops at the given version, so the later migrations are left for OpenScoreStore to
        // apply. Call it before any insert, as it makes the tables.
        ApplyMigrations(*raw_, GetParam() == "sqlite" ? kSqliteDialect : kPostgresDialect, version);
    }

    // Appends RETURNING id, so the statement must be a single INSERT into a table with an id
    // column and must not have a RETURNING clause already. An insert that yields no row throws at
    // at(0).
    std::int64_t Insert(const std::string& sql, const std::vector<SqlValue>& values) {
        const auto rows = raw_->Query(sql + " RETURNING id", values);
        return std::stoll(*rows.at(0).at(0));
    }

    // The digest is the caller's choice because it decides what counts as a repost later. The
    // fixed game_ident 'run-1' is what the first test expects back as gameId.
    std::int64_t Packet(const std::string& digest, std::int64_t game, const std::string& uid, std::int64_t at) {
        return Insert("INSERT INTO packets (digest, game_id, received_utc, client_address, uid, game_ver, game_ident,"
                      " size_bytes) VALUES ($1, $2, $3, '10.0.0.7', $4, '1.0', 'run-1', 640)",
                      {SqlValue::Text(digest), SqlValue::Int(game), SqlValue::Int(at), SqlValue::Text(uid)});
    }

    // Names only columns that exist at version 3, so the same statement serves both tests; review
    // state and links of version 7 must be set afterwards with an UPDATE.
    std::int64_t Result(std::int64_t packet, int position, std::int64_t game, std::int64_t player,
                        const std::string& uid, const std::string& name, int points, const char* verdict,
                        const std::string& reasons, int hidden) {
        // Only name and points vary; the remaining play fields come from SampleFields, so a test
        // can compare them after the upgrade without listing them.
        const ResultFields f = SampleFields(name, points);
        // The mode is a literal 0 in the SQL, so the 27 columns take 26 placeholders: points is $8
        // and ptime, after mode, is $9. A column added in the middle shifts the numbers of those
        // behind it and the order of the values.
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

    // Declared before raw_, so that on destruction the raw connection closes first and the scratch
    // database goes after it.
    std::unique_ptr<ScratchDatabase> scratch_;
    std::unique_ptr<SqlConnection> raw_;
};

TEST_P(SchemaUpgrade, CarriesEveryPostResultAndVerdictOver) {
    // What a server of version 3 kept.
    MadeBy(3);
    const std::int64_t star = Insert("INSERT INTO games (name) VALUES ('Star Miner')", {});
    const std::int64_t rock = Insert("INSERT INTO games (name) VALUES ('Rock Digger')", {});
    std::int64_t players[3];
    for (int i = 0; i < 3; ++i) {
        // $2 is bound once and used twice, so first and last seen start out equal. players[i]
        // belongs to UidOf(i + 1), an offset that the packets and results below have to follow.
        players[i] = Insert("INSERT INTO players (uid, first_seen_utc, last_seen_utc) VALUES ($1, $2, $2)",
                            {SqlValue::Text(UidOf(i + 1)), SqlValue::Int(kThen)});
    }
    // One machine may have several names: Ann and Bo both belong to players[0], which is what the
    // ReadPlayer check near the end relies on.
    for (const auto& [player, name] : {std::pair(0, "Ann"), std::pair(0, "Bo"), std::pair(1, "Cy"), std::pair(2, "Dan")})
        raw_->Query("INSERT INTO player_names (player_id, name, first_seen_utc) VALUES ($1, $2, $3)",
                    {SqlValue::Int(players[player]), SqlValue::Text(name), SqlValue::Int(kThen)});
    // Machine 1 posts to both games (p1 and p3), and p1 carries two results at positions 0 and 1.
    // p4 is inserted last and so has the highest packet id, which the check on new ids uses.
    const std::int64_t p1 = Packet(DigestOf(1), star, UidOf(1), kThen);
    const std::int64_t p2 = Packet(DigestOf(2), star, UidOf(2), kThen);
    const std::int64_t p3 = Packet(DigestOf(3), rock, UidOf(1), kThen);
    const std::int64_t p4 = Packet(DigestOf(4), star, UidOf(3), kThen);
    const std::int64_t accepted = Result(p1, 0, star, players[0], UidOf(1), "Ann", 500, "accepted", "", 0);
    // Version 3 has no review column, so the state must be read from verdict and hidden together.
    // Flagged and hidden, as here, means still waiting; flagged and shown, as the next result,
    // means a moderator let it through.
    const std::int64_t waiting = Result(p1, 1, star, players[0], UidOf(1), "Bo", 900, "flagged",
                                        "build: unknown build (REx 1, RDl 2, RIn 3)", 1);
    const std::int64_t letThrough = Result(p2, 0, star, players[1], UidOf(2), "Cy", 700, "flagged", "play: slow", 0);
    // Hidden although the rules accepted it. This must not be taken for a waiting result, so its
    // review stays None while hidden stays set.
    const std::int64_t hiddenByHand = Result(p3, 0, rock, players[0], UidOf(1), "Ann", 300, "accepted", "", 1);
    // The result itself is not hidden; only the ban below keeps it off the board. It is also the
    // last result inserted, hence the highest result id.
    const std::int64_t banned = Result(p4, 0, star, players[2], UidOf(3), "Dan", 800, "accepted", "", 0);
    // Sits at position 1 of p2, behind Cy's result at position 0, so a repost of p2 has to merge
    // the two tables by position to give both scores in order.
    raw_->Query("INSERT INTO rejections (packet_id, position, name, points, mode, reasons)"
                " VALUES ($1, 1, 'Cy', 99999, 0, 'time: TStamp is not a date')",
                {SqlValue::Int(p2)});
    raw_->Query("INSERT INTO bans (uid, since_utc, actor, note) VALUES ($1, $2, 'mod', 'a bot')",
                {SqlValue::Text(UidOf(3)), SqlValue::Int(kThen)});
    // Targets are text of two kinds: a result id in decimal for hide and unhide, a uid for a ban.
    for (const auto& [action, target] : {std::pair("unhide", std::to_string(letThrough)),
                                         std::pair("hide", std::to_string(hiddenByHand)), std::pair("ban", UidOf(3))})
        raw_->Query("INSERT INTO moderation_actions (at_utc, action, target, actor, note) VALUES ($1, $2, $3, 'mod', '')",
                    {SqlValue::Int(kThen), SqlValue::Text(action), SqlValue::Text(target)});

    // The upgrade runs inside this call. raw_ stays connected to the same database and sees the
    // migrated tables afterwards.
    const auto store = OpenScoreStore(scratch_->Setting(), scratch_->DataFolder());
    // Compared with the last entry of the migration list, not with a fixed number, so the test
    // keeps holding when a migration is added.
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
        // The name and points passed here don't matter, since pstat is expected to be the same for
        // every sample.
        EXPECT_EQ(r->fields.pstat, SampleFields("", 0).pstat);
        EXPECT_EQ(r->gameId, "run-1");
    }
    // The commas inside the text must not split it: this is one reason, not three.
    EXPECT_EQ(store->ReadResult(waiting)->reasons, std::vector<std::string>{"build: unknown build (REx 1, RDl 2, RIn 3)"});
    // Cy's result is flagged too but was let through, so Bo's is the only one left in the queue.
    const auto pending = store->ListFlagged("", true);
    ASSERT_EQ(pending.size(), 1u);
    EXPECT_EQ(pending[0].id, waiting);

    // Of the four results in Star Miner, Bo's 900 is hidden and Dan's 800 is from a banned
    // machine. That leaves Cy with 700 ahead of Ann with 500, hence "CyAnn".
    const Board board = store->ReadBoard(BoardQuery{"Star Miner", 0, BoardPeriod::All, kNow, 10, 0});
    ASSERT_EQ(board.entries.size(), 2u);
    EXPECT_EQ(board.entries[0].name + board.entries[1].name, "CyAnn");
    EXPECT_EQ(store->ListBans().size(), 1u);
    EXPECT_EQ(store->ListModeration(10).size(), 3u);
    EXPECT_EQ(store->ReadPlayer("Star Miner", UidOf(1)).names, (std::vector<std::string>{"Ann", "Bo"}));

    // A repost of a kept packet answers as before, its rejection included.
    const PostOutcome again = store->StorePacket(SamplePacket(DigestOf(2), UidOf(2), kNow, {}));
    // The reposted packet carries no scores at all, so the two scores in the answer can only come
    // from what was kept.
    EXPECT_TRUE(again.repost);
    EXPECT_EQ(again.packetId, p2);
    ASSERT_EQ(again.scores.size(), 2u);
    EXPECT_EQ(again.scores[1].verdict, StoredVerdict::Rejected);
    EXPECT_EQ(again.scores[1].reasons, std::vector<std::string>{"time: TStamp is not a date"});
    // The same packet in another game is that game's now; new ids follow the old.
    const PostOutcome elsewhere =
        store->StorePacket(SamplePacket(DigestOf(1), UidOf(1), kNow, {Accepted(SampleFields("Ann", 50))}, "Rock Digger"));
    // The digest is that of p1, kept under Star Miner, so a uniqueness rule on the digest alone
    // would have made this a repost. The id checks guard the rebuilt table's counter: had it
    // restarted, a new packet could get an id no higher than p4's.
    EXPECT_FALSE(elsewhere.repost);
    EXPECT_GT(elsewhere.packetId, p4);
    EXPECT_GT(*elsewhere.scores.at(0).resultId, banned);

    // The kept machines get their public ids once; the boards show them.
    EXPECT_EQ(store->AssignPlayerIds([](const std::string& uid) { return "id-" + uid.substr(28); }), 3);
    // The second call returns 0 because players that have an id are passed over; "again" must not
    // replace the ids from the first call.
    EXPECT_EQ(store->AssignPlayerIds([](const std::string&) { return std::string("again"); }), 0);
    // Cy of machine 2 leads this board with 700 points, so the first entry must show that
    // machine's id.
    EXPECT_EQ(store->ReadBoard(BoardQuery{"Star Miner", 0, BoardPeriod::All, kNow, 10, 0}).entries.at(0).playerId,
              "id-" + UidOf(2).substr(28));
    EXPECT_EQ(store->UidOfPlayer("id-" + UidOf(1).substr(28)), UidOf(1));

    // The rebuilt packets are still what the results point at.
    EXPECT_THROW(raw_->Query("DELETE FROM packets WHERE id = $1", {SqlValue::Int(p1)}), StoreError);
}

// A database of version 7 whose plays were sent again before it (each
// repeat an entry of the queue of its own; a repeat decided on its own, a
// copy linked already): the repeats become copies of their play's first
// result, every row kept with its own reasons; a waiting repeat takes the
// state of a first that was decided and waits with a waiting one; the
// queue shows each play once.
TEST_P(SchemaUpgrade, LinksEachPlaysRepeatsToItsFirstResultAndTheQueueShowsItOnce) {
    MadeBy(7);
    const std::int64_t star = Insert("INSERT INTO games (name) VALUES ('Star Miner')", {});
    // Two machines, so that the same name and points can also come from somewhere else.
    std::int64_t players[2];
    for (int i = 0; i < 2; ++i) {
        players[i] = Insert("INSERT INTO players (uid, first_seen_utc, last_seen_utc) VALUES ($1, $2, $2)",
                            {SqlValue::Text(UidOf(i + 1)), SqlValue::Int(kThen)});
    }
    int packets = 0;
    // A result of its own packet: its play (name, points), its state and, for a copy linked already, its first.
    const auto result = [&](int machine, const std::string& name, int points, const char* verdict,
                            const std::string& reasons, int hidden, const char* review, const std::string& note,
                            std::int64_t samePlayOf = 0) {
        // The counter gives each packet a digest of its own (101, 102 and so on) and a later
        // arrival time, so nothing is a repost and the result inserted first is also the earliest.
        ++packets;
        const std::int64_t packet = Packet(DigestOf(100 + packets), star, UidOf(machine + 1), kThen + packets);
        const std::int64_t id = Result(packet, 0, star, players[machine], UidOf(machine + 1), name, points, verdict,
                                       reasons, hidden);
        // Result() wrote kThen as the arrival time for each row. Setting it to the packet's time
        // makes the order of a play's results plain, for example kThen + 1 for the first and kThen
        // + 2 for its repeat.
        raw_->Query("UPDATE results SET review = $1, review_note = $2, same_play_of = $3, received_utc = $4 WHERE id = $5",
                    {SqlValue::Text(review), SqlValue::Text(note), SqlValue::Int(samePlayOf),
                     SqlValue::Int(kThen + packets), SqlValue::Int(id)});
        return id;
    };
    const std::string top = "top: would enter the top 10 of its board (rank 1)";
    const std::string outlier = "outlier: far beyond its mode";
    // One expected row after the upgrade. A samePlayOf of 0 marks a play's first result, otherwise
    // it holds the id of that first.
    struct Kept {
        const char* what;
        std::int64_t id;
        std::int64_t samePlayOf;  // after the upgrade
        StoredVerdict verdict;
        bool hidden;
        ReviewState review;
        std::string note, reasons;
    };
    std::vector<Kept> kept;
    // The call to result() in the arguments inserts the row before it is recorded here, so kept
    // follows insertion order and its ids ascend. The queue check depends on that.
    const auto expect = [&](const char* what, std::int64_t id, std::int64_t first, StoredVerdict verdict, bool hidden,
                            ReviewState review, const std::string& note, const std::string& reasons) {
        kept.push_back(Kept{what, id, first, verdict, hidden, review, note, reasons});
    };
    // Waiting, sent again twice (once held by another rule), and once linked already.
    const std::int64_t waiting = result(0, "Ann", 900, "flagged", top, 1, "pending", "");
    expect("waiting", waiting, 0, StoredVerdict::Flagged, true, ReviewState::Pending, "", top);
    for (const std::string& reasons : {top, outlier})
        expect("waiting, sent again", result(0, "Ann", 900, "flagged", reasons, 1, "pending", ""), waiting,
               StoredVerdict::Flagged, true, ReviewState::Pending, "", reasons);
    // Already points at its first result, so the upgrade must leave both the link and the two
    // reasons, separated by a line break, as they are.
    const std::int64_t linked = result(0, "Ann", 900, "flagged", top + "\nagain: the same play as result", 1, "pending", "", waiting);
    expect("a copy linked already", linked, waiting, StoredVerdict::Flagged, true, ReviewState::Pending, "",
           top + "\nagain: the same play as result");
    // Accepted by a moderator; rejected with a reason; hidden by hand; accepted by the rules.
    const std::int64_t accepted = result(0, "Ann", 800, "flagged", top, 0, "accepted", "");
    expect("accepted", accepted, 0, StoredVerdict::Flagged, false, ReviewState::Accepted, "", top);
    // The repeat goes in hidden and pending, and comes out shown and accepted like its first. Its
    // reason stays outlier and is not overwritten with the first's top.
    expect("accepted, sent again", result(0, "Ann", 800, "flagged", outlier, 1, "pending", ""), accepted,
           StoredVerdict::Flagged, false, ReviewState::Accepted, "", outlier);
    // The note goes along with the decision: both repeats below are inserted with an empty note
    // and must end up with "Not played".
    const std::int64_t rejected = result(0, "Ann", 700, "flagged", top, 1, "rejected", "Not played");
    expect("rejected", rejected, 0, StoredVerdict::Flagged, true, ReviewState::Rejected, "Not played", top);
    for (int i = 0; i < 2; ++i)
        expect("rejected, sent again", result(0, "Ann", 700, "flagged", top, 1, "pending", ""), rejected,
               StoredVerdict::Flagged, true, ReviewState::Rejected, "Not played", top);
    const std::int64_t hidden = result(0, "Bo", 600, "accepted", "", 1, "", "");
    expect("hidden by hand", hidden, 0, StoredVerdict::Accepted, true, ReviewState::None, "", "");
    // The verdict is taken over as well: inserted as flagged and pending, the repeat becomes
    // accepted, hidden and without a review, while its own reason remains.
    expect("hidden, sent again and held", result(0, "Bo", 600, "flagged", outlier, 1, "pending", ""), hidden,
           StoredVerdict::Accepted, true, ReviewState::None, "", outlier);
    const std::int64_t rules = result(0, "Bo", 500, "accepted", "", 0, "", "");
    expect("accepted by the rules", rules, 0, StoredVerdict::Accepted, false, ReviewState::None, "", "");
    expect("accepted by the rules, sent again", result(0, "Bo", 500, "accepted", "", 0, "", ""), rules,
           StoredVerdict::Accepted, false, ReviewState::None, "", "");
    // Waiting, its repeat decided on its own: the repeat keeps its decision.
    const std::int64_t stillWaiting = result(0, "Bo", 400, "flagged", top, 1, "pending", "");
    expect("waiting beside a decided repeat", stillWaiting, 0, StoredVerdict::Flagged, true, ReviewState::Pending, "", top);
    // It is linked to a first that still waits but keeps its acceptance, because only waiting
    // repeats take over a state. The first is not decided by it either and remains in the queue.
    expect("a repeat decided on its own", result(0, "Bo", 400, "flagged", top, 0, "accepted", ""), stillWaiting,
           StoredVerdict::Flagged, false, ReviewState::Accepted, "", top);
    // The same play under another name and from another machine: plays of their own.
    expect("another name", result(0, "Cy", 900, "flagged", top, 1, "pending", ""), 0, StoredVerdict::Flagged, true,
           ReviewState::Pending, "", top);
    // Name and points match the very first play, but the uid differs, so samePlayOf stays 0. A
    // play is matched within one machine.
    expect("another machine", result(1, "Ann", 900, "flagged", top, 1, "pending", ""), 0, StoredVerdict::Flagged, true,
           ReviewState::Pending, "", top);

    const auto store = OpenScoreStore(scratch_->Setting(), scratch_->DataFolder());
    // Repeats are linked, not merged: the 17 rows put in must all still be there.
    EXPECT_EQ(raw_->Query("SELECT COUNT(*) FROM results").at(0).at(0).value_or(""), std::to_string(kept.size()));
    std::vector<ResultId> firsts;
    for (const Kept& k : kept) {
        SCOPED_TRACE(k.what);
        const auto r = store->ReadResult(k.id);
        ASSERT_TRUE(r);
        EXPECT_EQ(r->samePlayOf, k.samePlayOf);
        EXPECT_EQ(r->verdict, k.verdict);
        EXPECT_EQ(r->hidden, k.hidden);
        EXPECT_EQ(r->review, k.review);
        EXPECT_EQ(r->reviewNote, k.note);
        EXPECT_EQ(r->reasons, SplitReasons(k.reasons));
        // Collects what the queue should hold, the unlinked results that are still pending. A
        // linked copy is left out even when it is pending itself.
        if (k.samePlayOf == 0 && k.review == ReviewState::Pending) firsts.push_back(k.id);
    }
    // The queue: each waiting play once.
    std::vector<ResultId> queue;
    for (const ResultRecord& r : store->ListFlagged("Star Miner", true)) queue.push_back(r.id);
    // Sorted because the order of the queue is not under test; firsts is in ascending id order
    // already.
    std::sort(queue.begin(), queue.end());
    EXPECT_EQ(queue, firsts);
    // The four are Ann's 900, Bo's 400, Cy's 900 and the other machine's 900. The fixed count also
    // keeps the comparison above from passing on two empty lists.
    EXPECT_EQ(queue.size(), 4u);
    // Decided now, the play is decided with every copy; the board as before.
    ASSERT_TRUE(store->Review(waiting, false, "mod", "a bot"));
    for (const Kept& k : kept) {
        // Matches four rows: the first itself, the two repeats linked by the upgrade, and the copy
        // that was linked before it.
        if (k.id == waiting || k.samePlayOf == waiting) {
            EXPECT_EQ(store->ReadResult(k.id)->review, ReviewState::Rejected) << k.id;
        }
    }
    std::vector<std::pair<std::string, std::int32_t>> board;
    for (const BoardEntry& e : store->ReadBoard(BoardQuery{"Star Miner", 0, BoardPeriod::All, kNow, 10, 0}).entries)
        board.emplace_back(e.name, e.points);
    // Ann's 800 and Bo's 500 were each kept twice but show once, and Bo's accepted 400 adds no row
    // beside his 500. Ann's 900 and 700 are rejected and Bo's 600 is hidden.
    EXPECT_EQ(board, (std::vector<std::pair<std::string, std::int32_t>>{{"Ann", 800}, {"Bo", 500}}));
}

// The value picks the engine in the fixture and also names the test, so it must be made of
// characters gtest allows in a test name.
INSTANTIATE_TEST_SUITE_P(Engines, SchemaUpgrade, ::testing::Values("sqlite", "postgresql"),
                         [](const ::testing::TestParamInfo<std::string>& info) { return info.param; });

}  // namespace
}  // namespace hs::server::test
