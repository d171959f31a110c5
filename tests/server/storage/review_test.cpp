// Results held for review, on every engine: the limit of names per machine
// that the store keeps in the post's transaction, the ranks and points per
// second that the holds before a post ask of the store, the holds
// themselves (review_holds.h), the machines' public ids, and what a player
// reads of a held or refused result.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <atomic>
#include <limits>
#include <thread>

#include "server/app/plain_reason.h"
#include "server/app/player_id.h"
#include "server/app/review_holds.h"
#include "server/config/server_config.h"
#include "server/storage/board_source.h"
#include "server/weighing/verdict.h"
#include "store_test_support.h"

namespace hs::server::test {
namespace {

constexpr std::int64_t kNow = 1798632000;

class Review : public ScratchStoreTest {
protected:
    // A packet of one machine, its results under the names in mode 0 (the
    // names' limit `most`), `points` falling from 1000.
    PostOutcome PostNames(int uid, const std::vector<std::string>& names, std::int64_t most, int mode = 0) {
        PacketRecord packet = SamplePacket(DigestOf(++packets_), UidOf(uid), kNow, {});
        int points = 1000;
        for (const std::string& name : names) packet.results.push_back(Accepted(SampleFields(name, points--, mode)));
        packet.maxNamesPerMachine = most;
        return store_->StorePacket(packet);
    }

    ResultId Post(int uid, const std::string& name, std::int32_t points, std::int64_t at = kNow,
                  std::int32_t ptime = 1234, std::int32_t mode = 0) {
        ResultFields fields = SampleFields(name, points, mode);
        fields.ptime = ptime;
        return *store_->StorePacket(SamplePacket(DigestOf(++packets_), UidOf(uid), at, {Accepted(fields)}))
                    .scores.at(0)
                    .resultId;
    }

    std::vector<std::string> Names(std::int32_t mode = 0) {
        std::vector<std::string> names;
        for (const BoardEntry& e : store_->ReadBoard(BoardQuery{"Star Miner", mode, BoardPeriod::All, kNow, 100, 0}).entries)
            names.push_back(e.name);
        std::sort(names.begin(), names.end());
        return names;
    }

    // "name:verdict" of each score of an outcome, "+names" when held for them.
    static std::vector<std::string> Verdicts(const PostOutcome& outcome) {
        std::vector<std::string> lines;
        for (const ScoreOutcome& s : outcome.scores) {
            std::string line = s.name + ":" + VerdictName(s.verdict);
            for (const std::string& reason : s.reasons)
                if (reason.rfind("names: ", 0) == 0) line += "+names";
            lines.push_back(line);
        }
        return lines;
    }

    int packets_ = 0;
};

TEST_P(Review, NamesBeyondAMachinesMostAreHeldUntilAModeratorLetsOneThrough) {
    // Three names a board: the fourth is held, on its board only.
    const PostOutcome first = PostNames(1, {"A", "B", "C", "D"}, 3);
    EXPECT_EQ(Verdicts(first), (std::vector<std::string>{"A:accepted", "B:accepted", "C:accepted", "D:flagged+names"}));
    EXPECT_EQ(first.scores[3].reasons.back(), "names: 4 names of this machine on this board, more than 3");
    EXPECT_FALSE(first.scores[3].rank);
    EXPECT_EQ(Verdicts(PostNames(1, {"E"}, 3, 1)), std::vector<std::string>{"E:accepted"});
    EXPECT_EQ(Names(), (std::vector<std::string>{"A", "B", "C"}));

    // Later posts: the first names stay within, every further one is held.
    EXPECT_EQ(Verdicts(PostNames(1, {"A", "F", "D"}, 3)),
              (std::vector<std::string>{"A:accepted", "F:flagged+names", "D:flagged+names"}));
    const auto pending = store_->ListFlagged("Star Miner", true);
    ASSERT_EQ(pending.size(), 3u);
    EXPECT_EQ(pending.back().review, ReviewState::Pending);
    EXPECT_TRUE(pending.back().hidden);

    // A moderator accepts one of D: D is on the board and within from then on.
    EXPECT_TRUE(store_->Review(*first.scores[3].resultId, true, "mod", "a sister"));
    EXPECT_EQ(Names(), (std::vector<std::string>{"A", "B", "C", "D"}));
    EXPECT_EQ(Verdicts(PostNames(1, {"D", "G"}, 3)), (std::vector<std::string>{"D:accepted", "G:flagged+names"}));

    // A machine of few names (read from its names, not its results) until
    // its names pass the most.
    EXPECT_EQ(Verdicts(PostNames(4, {"P", "Q"}, 3)), (std::vector<std::string>{"P:accepted", "Q:accepted"}));
    EXPECT_EQ(Verdicts(PostNames(4, {"R", "P"}, 3)), (std::vector<std::string>{"R:accepted", "P:accepted"}));
    EXPECT_EQ(Verdicts(PostNames(4, {"S", "Q"}, 3)), (std::vector<std::string>{"S:flagged+names", "Q:accepted"}));

    // A machine of more names than are read one by one: read in one pass.
    std::vector<std::string> many;
    for (int i = 0; i < 40; ++i) many.push_back("M" + std::to_string(100 + i));
    const PostOutcome crowd = PostNames(5, many, 36);
    EXPECT_EQ(Verdicts(crowd).back(), "M139:flagged+names");
    EXPECT_EQ(crowd.scores.back().reasons.back(), "names: 40 names of this machine on this board, more than 36");
    EXPECT_TRUE(store_->Review(*crowd.scores.back().resultId, true, "mod", ""));
    EXPECT_EQ(Verdicts(PostNames(5, {"M100", "M139", "M138", "New"}, 36)),
              (std::vector<std::string>{"M100:accepted", "M139:accepted", "M138:flagged+names", "New:flagged+names"}));

    // Another machine, and no limit (0).
    EXPECT_EQ(Verdicts(PostNames(2, {"P", "Q", "R", "S"}, 3)).back(), "S:flagged+names");
    EXPECT_EQ(Verdicts(PostNames(3, {"P", "Q", "R", "S", "T"}, 0)).back(), "T:accepted");
}

// Posts of one machine written at once (PostgreSQL: by several writers)
// count its names one after another: no more than the most get through.
TEST_P(Review, ConcurrentPostsOfOneMachineKeepItsNamesWithinTheMost) {
    constexpr int kPosts = 8;
    std::atomic<int> held{0}, failures{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < kPosts; ++t) {
        threads.emplace_back([&, t] {
            try {
                PacketRecord packet = SamplePacket(DigestOf(1000 + t), UidOf(9), kNow, {});
                for (int i = 0; i < 2; ++i)
                    packet.results.push_back(Accepted(SampleFields("N" + std::to_string(t * 2 + i), 100 + t)));
                packet.maxNamesPerMachine = 4;
                for (const ScoreOutcome& s : store_->StorePacket(packet).scores) held += s.verdict == StoredVerdict::Flagged;
            } catch (const std::exception&) {
                failures++;
            }
        });
    }
    for (auto& thread : threads) thread.join();
    EXPECT_EQ(failures.load(), 0);
    EXPECT_EQ(held.load(), 2 * kPosts - 4);
    EXPECT_EQ(Names().size(), 4u);
}

TEST_P(Review, CandidateRanksAndPointsPerSecondAreOfTheShownResults) {
    Post(1, "Bob", 900, kNow - 30);
    Post(2, "Ann", 800, kNow - 10);
    store_->StorePacket(SamplePacket(DigestOf(++packets_), UidOf(3), kNow, {Flagged(SampleFields("Cy", 5000), {"play"})}));
    Post(4, "Dan", 1000, kNow);
    ASSERT_TRUE(store_->Ban(UidOf(4), "mod", ""));
    auto raw = scratch_->Raw();
    struct Case {
        const char* what;
        int uid;
        const char* name;
        std::int32_t points;
        std::int64_t at;
        std::optional<std::int64_t> rank;
    };
    const Case cases[] = {
        {"between the two", 7, "New", 850, kNow, 2},
        {"equal points: after the kept", 7, "New", 800, kNow, 3},
        {"equal points, received earlier", 7, "New", 800, kNow - 20, 2},
        {"below its own player's best: not on the board", 2, "Ann", 700, kNow, std::nullopt},
        {"above its own player's best", 2, "Ann", 850, kNow, 2},
        {"a banned machine's best is on no board", 4, "Dan", 500, kNow, 3},
        {"the same machine, another name", 2, "Annie", 700, kNow, 3},
        {"above all: the hidden and the banned are not ahead", 7, "New", 901, kNow, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        BoardEntry candidate;
        candidate.uid = UidOf(c.uid);
        candidate.name = c.name;
        candidate.points = c.points;
        candidate.receivedUtc = c.at;
        EXPECT_EQ(store_->RankOfCandidate(candidate, "Star Miner", 0), c.rank);  // the boards in memory
        IndexedResult asked;
        static_cast<BoardEntry&>(asked) = candidate;
        asked.resultId = std::numeric_limits<ResultId>::max();
        asked.game = "Star Miner";
        EXPECT_EQ(CandidateRankFrom(*raw, asked), c.rank);  // the database's
    }

    // Points per second of active play (tenths): 1 to 10 in mode 1; no
    // play, hidden and banned results left out.
    for (int i = 1; i <= 10; ++i) Post(10 + i, "P", i * 100, kNow, 1000, 1);
    Post(30, "Idle", 99999, kNow, 0, 1);
    Post(4, "Dan", 99999, kNow, 10, 1);
    store_->StorePacket(SamplePacket(DigestOf(++packets_), UidOf(31), kNow, {Flagged(SampleFields("Z", 99999, 1), {"play"})}));
    struct Quantile {
        double q;
        double value;
    };
    for (const Quantile& q : {Quantile{0.9, 9}, Quantile{1.0, 10}, Quantile{0.5, 5}, Quantile{0.01, 1}}) {
        const PlayRate rate = store_->PointsPerSecond("Star Miner", 1, q.q);
        EXPECT_EQ(rate.results, 10);
        EXPECT_DOUBLE_EQ(rate.quantile, q.value) << q.q;
    }
    EXPECT_EQ(store_->PointsPerSecond("Star Miner", 2, 0.9).results, 0);
    EXPECT_EQ(store_->PointsPerSecond("Rock Digger", 1, 0.9).results, 0);
}

TEST_P(Review, TheMedianShownResultOfAModeIsTheMiddleOfWhatTheRulesAlonePutOnItsBoard) {
    auto median = [&](std::int32_t mode, const std::string& game = "Star Miner") {
        const std::optional<ResultRecord> r = store_->MedianShownResult(game, mode);
        return r ? r->fields.name + ":" + std::to_string(r->fields.points) : std::string("none");
    };
    EXPECT_EQ(median(2), "none");
    // Off the boards: a held result, a banned machine's, another mode's and
    // another game's, each far above the rest.
    store_->StorePacket(SamplePacket(DigestOf(++packets_), UidOf(40), kNow, {Flagged(SampleFields("Held", 9000, 2), {"top"})}));
    Post(41, "Banned", 9000, kNow, 1234, 2);
    ASSERT_TRUE(store_->Ban(UidOf(41), "mod", ""));
    Post(42, "Other mode", 9000, kNow, 1234, 3);
    store_->StorePacket(SamplePacket(DigestOf(++packets_), UidOf(43), kNow,
                                     {Accepted(SampleFields("Other game", 9000, 2))}, "Rock Digger"));
    EXPECT_EQ(median(2), "none");

    Post(50, "C", 300, kNow, 1234, 2);
    EXPECT_EQ(median(2), "C:300");
    const ResultId a = Post(51, "A", 100, kNow, 1234, 2);
    EXPECT_EQ(median(2), "A:100") << "of two, the lower";
    Post(52, "E", 500, kNow, 1234, 2);
    EXPECT_EQ(median(2), "C:300");
    Post(53, "Later", 300, kNow + 5, 1234, 2);
    EXPECT_EQ(median(2), "Later:300") << "of equal points, the one received later comes after";
    // A play sent again in its machine's later packets counts once (the
    // median would be "A:100" of six with two copies).
    for (int i = 1; i <= 2; ++i) {
        WeighedResult again = Accepted(SampleFields("A", 100, 2));
        again.fields.ptime = 1234;
        again.samePlayOf = a;
        store_->StorePacket(SamplePacket(DigestOf(++packets_), UidOf(51), kNow + 60 * i, {again}));
    }
    EXPECT_EQ(median(2), "Later:300");

    // What a moderator let onto the board is shown but never the yardstick:
    // accepted ones (the median would be "C:300" of five with them), and
    // held ones shown by hand.
    const ResultId held = store_->ListFlagged("Star Miner").at(0).id;
    ASSERT_TRUE(store_->Review(held, true, "mod", ""));
    for (int i = 0; i < 3; ++i) {
        store_->StorePacket(SamplePacket(DigestOf(++packets_), UidOf(60 + i), kNow,
                                         {Flagged(SampleFields("Shown by hand", 8000 + i, 2), {"outlier"})}));
        ASSERT_TRUE(store_->SetHidden(store_->ListFlagged("Star Miner", true).at(0).id, false, "mod", ""));
    }
    EXPECT_EQ(median(2), "Later:300");
    // One the rules accepted, hidden and shown again, is still theirs.
    const ResultId high = Post(54, "High", 700, kNow, 1234, 2);
    ASSERT_TRUE(store_->SetHidden(high, true, "mod", ""));
    EXPECT_EQ(median(2), "Later:300");
    ASSERT_TRUE(store_->SetHidden(high, false, "mod", ""));
    EXPECT_EQ(median(2), "C:300");

    const std::optional<ResultRecord> full = store_->MedianShownResult("Star Miner", 2);
    ASSERT_TRUE(full);
    EXPECT_EQ(full->fields.lstat, SampleFields("C", 300, 2).lstat) << "with the report's logs";
    EXPECT_EQ(median(3), "Other mode:9000");
    EXPECT_EQ(median(2, "Rock Digger"), "Other game:9000");
}

TEST_P(Review, TheBoardPlaysAreTheModesShownResultsTheHighestAndAnEvenShareBeyondTheMost) {
    auto drawn = [&](std::int64_t most, std::int32_t mode = 1) {
        const BoardPlays board = store_->BoardPlaysOf("Star Miner", mode, most);
        std::string text = std::to_string(board.results) + ":";
        for (const BoardPlay& p : board.plays)
            text += " " + std::to_string(p.points) + (p.moderated ? "m" : "") + "/" + std::to_string(p.ptime);
        return text;
    };
    EXPECT_EQ(drawn(10), "0:");
    // Shown: 100 to 1000 points by the rules, 950 held and accepted and
    // 1100 flagged and shown by hand; not shown: one held, a banned
    // machine's, another mode's.
    std::vector<ResultId> posted;
    for (int i = 1; i <= 10; ++i) posted.push_back(Post(10 + i, "P", i * 100, kNow, i * 10, 1));
    // A play sent again in the machine's next packet: once.
    WeighedResult again = Accepted(SampleFields("P", 300, 1));
    again.fields.ptime = 30;
    again.samePlayOf = posted[2];
    store_->StorePacket(SamplePacket(DigestOf(++packets_), UidOf(13), kNow + 60, {again}));
    store_->StorePacket(SamplePacket(DigestOf(++packets_), UidOf(30), kNow, {Flagged(SampleFields("A", 950, 1), {"top"})}));
    ASSERT_TRUE(store_->Review(store_->ListFlagged("Star Miner", true).at(0).id, true, "mod", ""));
    store_->StorePacket(SamplePacket(DigestOf(++packets_), UidOf(31), kNow, {Flagged(SampleFields("B", 1100, 1), {"outlier"})}));
    ASSERT_TRUE(store_->SetHidden(store_->ListFlagged("Star Miner", true).at(0).id, false, "mod", ""));
    store_->StorePacket(SamplePacket(DigestOf(++packets_), UidOf(32), kNow, {Flagged(SampleFields("C", 5000, 1), {"top"})}));
    Post(33, "Banned", 6000, kNow, 10, 1);
    ASSERT_TRUE(store_->Ban(UidOf(33), "mod", ""));
    Post(34, "Other mode", 7000, kNow, 10, 2);

    const std::string all = "12: 1100m/1234 1000/100 950m/1234 900/90 800/80 700/70 600/60 500/50 400/40 300/30 200/20 100/10";
    EXPECT_EQ(drawn(12), all);
    EXPECT_EQ(drawn(1000), all);
    // Beyond the most: the most / 4 highest, then every how-manyth.
    EXPECT_EQ(drawn(8), "12: 1100m/1234 1000/100 900/90 700/70 500/50 300/30 100/10");
    EXPECT_EQ(drawn(4), "12: 1100m/1234 800/80 400/40");
    EXPECT_EQ(drawn(1), "12: 1100m/1234");
    EXPECT_EQ(drawn(0), "12:");
    EXPECT_EQ(drawn(10, 2), "1: 7000/10");
    const BoardPlays one = store_->BoardPlaysOf("Star Miner", 2, 5);
    ASSERT_EQ(one.plays.size(), 1u);
    EXPECT_EQ(one.plays[0].pstat, SampleFields("x", 7000, 2).pstat) << "with its changes as the report wrote them";
}

TEST_P(Review, TopPlacesAndOutliersAreHeldBeforeTheyAreKept) {
    std::int64_t now = kNow;
    ReviewHolds holds(*store_, [&now] { return now; });
    Post(1, "Bob", 900, kNow - 30);
    Post(2, "Ann", 800, kNow - 10);
    for (int i = 1; i <= 10; ++i) Post(10 + i, "P", i * 100, kNow, 1000, 1);  // 1 to 10 points a second

    struct Case {
        const char* what;
        ReviewRules rules;
        WeighedResult result;
        std::int32_t ptime;
        StoredVerdict verdict;
        std::vector<std::string> rules_named;
    };
    auto rules = [](std::int64_t top, double quantile, std::int64_t least) {
        ReviewRules r;
        r.top = top;
        r.outlierQuantile = quantile;
        r.outlierMinResults = least;
        return r;
    };
    auto fields = [](std::int32_t points, std::int32_t mode) { return SampleFields("New", points, mode); };
    const Case cases[] = {
        {"first place", rules(2, 0.9, 0), Accepted(fields(950, 0)), 1234, StoredVerdict::Flagged, {"top"}},
        {"second place", rules(2, 0.9, 0), Accepted(fields(850, 0)), 1234, StoredVerdict::Flagged, {"top"}},
        {"third place", rules(2, 0.9, 0), Accepted(fields(700, 0)), 1234, StoredVerdict::Accepted, {}},
        {"review_top 0", rules(0, 0.9, 0), Accepted(fields(950, 0)), 1234, StoredVerdict::Accepted, {}},
        {"flagged already: the hold's reason too", rules(2, 0.9, 0), Flagged(fields(950, 0), {"build: x"}), 1234,
         StoredVerdict::Flagged, {"build", "top"}},
        {"rejected stays so", rules(2, 0.9, 0), Rejected(fields(950, 0), {"time: x"}), 1234, StoredVerdict::Rejected,
         {"time"}},
        {"above the quantile", rules(0, 0.9, 10), Accepted(fields(95, 1)), 100, StoredVerdict::Flagged, {"outlier"}},
        {"at the quantile", rules(0, 0.9, 10), Accepted(fields(90, 1)), 100, StoredVerdict::Accepted, {}},
        {"too few results", rules(0, 0.9, 11), Accepted(fields(500, 1)), 100, StoredVerdict::Accepted, {}},
        {"no active play", rules(0, 0.9, 10), Accepted(fields(500, 1)), 0, StoredVerdict::Accepted, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        PacketRecord packet = SamplePacket(DigestOf(900), UidOf(50), kNow, {c.result});
        packet.results[0].fields.ptime = c.ptime;
        holds.Weigh(c.rules, packet);
        EXPECT_EQ(packet.maxNamesPerMachine, c.rules.maxNamesPerMachine);
        EXPECT_EQ(packet.results[0].verdict, c.verdict);
        std::vector<std::string> named;
        for (const std::string& reason : packet.results[0].reasons) named.push_back(std::string(ReasonRule(reason)));
        EXPECT_EQ(named, c.rules_named);
    }

    // Too few results: read again at each post, until there are enough.
    PacketRecord early = SamplePacket(DigestOf(902), UidOf(50), kNow, {Accepted(fields(95, 2))});
    early.results[0].fields.ptime = 100;
    PacketRecord enough = early;
    holds.Weigh(rules(0, 0.9, 10), early);
    EXPECT_EQ(early.results[0].verdict, StoredVerdict::Accepted);
    for (int i = 1; i <= 10; ++i) Post(40 + i, "Q", i * 100, kNow, 1000, 2);
    holds.Weigh(rules(0, 0.9, 10), enough);
    EXPECT_EQ(enough.results[0].verdict, StoredVerdict::Flagged);

    // Then the quantile is read again at most once a minute.
    for (int i = 0; i < 10; ++i) Post(30 + i, "Fast", 10000, kNow, 1000, 1);  // 100 points a second
    PacketRecord packet = SamplePacket(DigestOf(901), UidOf(50), kNow, {Accepted(fields(200, 1))});
    packet.results[0].fields.ptime = 100;
    PacketRecord later = packet;
    holds.Weigh(rules(0, 0.9, 10), packet);
    EXPECT_EQ(packet.results[0].verdict, StoredVerdict::Flagged);  // 20 a second: above the 9 read before
    now += 60;
    holds.Weigh(rules(0, 0.9, 10), later);
    EXPECT_EQ(later.results[0].verdict, StoredVerdict::Accepted);  // the quantile of 20 results now: 100
}

TEST_P(Review, BoardsNameEachMachineByTheFirstPublicIdItWasGiven) {
    PacketRecord packet = SamplePacket(DigestOf(1), UidOf(1), kNow, {Accepted(SampleFields("Ann", 500))});
    packet.playerId = "first-id";
    store_->StorePacket(packet);
    packet = SamplePacket(DigestOf(2), UidOf(1), kNow, {Accepted(SampleFields("Ann", 600))});
    packet.playerId = "another-id";
    store_->StorePacket(packet);
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round ? "loaded anew from the database" : "the boards in memory");
        const Board board = store_->ReadBoard(BoardQuery{"Star Miner", 0, BoardPeriod::All, kNow, 10, 0});
        ASSERT_EQ(board.entries.size(), 1u);
        EXPECT_EQ(board.entries[0].playerId, "first-id");
        EXPECT_EQ(board.entries[0].points, 600);
        store_ = Open();
    }
    EXPECT_EQ(store_->UidOfPlayer("first-id"), UidOf(1));
    EXPECT_FALSE(store_->UidOfPlayer("another-id"));
    EXPECT_FALSE(store_->UidOfPlayer(""));
    EXPECT_EQ(store_->ReadPlayer("Star Miner", UidOf(1)).playerId, "first-id");
}

// A game sends its whole table with each new score: a play of a machine
// and name kept before comes again in the next packet. The packet is kept;
// the play is decided once: its copy takes the first one's state (waiting
// with it, off the queue, or as a moderator or the rules decided it), and a
// decision of either is the play's.
TEST_P(Review, APlaySentAgainWaitsOnceAndFollowsTheDecisionOfItsFirstResult) {
    // What the score service does before the store: the play's first copy
    // of this machine and name.
    const auto send = [&](int uid, std::vector<WeighedResult> results, int digest = 0) {
        PacketRecord packet = SamplePacket(DigestOf(digest ? digest : ++packets_), UidOf(uid), kNow, std::move(results));
        std::vector<ResultFields> fields;
        for (const WeighedResult& r : packet.results) fields.push_back(r.fields);
        const std::vector<SamePlays> same = store_->FindSamePlays("Star Miner", UidOf(uid), fields);
        for (std::size_t i = 0; i < same.size(); ++i) packet.results[i].samePlayOf = same[i].samePlayer.value_or(0);
        return store_->StorePacket(packet);
    };
    const auto pendingIds = [&] {
        std::vector<ResultId> ids;
        for (const ResultRecord& r : store_->ListFlagged("Star Miner", true)) ids.push_back(r.id);
        return ids;
    };
    struct Case {
        const char* what;
        std::function<void(ResultId)> decide;  // of the first result
        StoredVerdict firstVerdict;            // as the rules weighed it
        bool shown;
        ReviewState review;
        const char* note;
        StoredVerdict told;  // the answer to a copy, to its packet posted again and to the first's
    };
    const Case cases[] = {
        {"waiting", [](ResultId) {}, StoredVerdict::Flagged, false, ReviewState::Pending, "", StoredVerdict::Flagged},
        {"accepted by a moderator", [&](ResultId id) { store_->Review(id, true, "mod", "fine"); },
         StoredVerdict::Flagged, true, ReviewState::Accepted, "", StoredVerdict::Accepted},
        {"rejected by a moderator", [&](ResultId id) { store_->Review(id, false, "mod", "Impossible changes"); },
         StoredVerdict::Flagged, false, ReviewState::Rejected, "Impossible changes", StoredVerdict::Rejected},
        {"accepted by the rules", [](ResultId) {}, StoredVerdict::Accepted, true, ReviewState::None, "",
         StoredVerdict::Accepted},
        {"hidden by hand", [&](ResultId id) { store_->SetHidden(id, true, "mod", "a complaint"); },
         StoredVerdict::Accepted, false, ReviewState::None, "", StoredVerdict::Rejected},
        {"accepted by a moderator, then hidden",
         [&](ResultId id) {
             store_->Review(id, true, "mod", "fine");
             store_->SetHidden(id, true, "mod", "a complaint");
         },
         StoredVerdict::Flagged, false, ReviewState::Accepted, "", StoredVerdict::Rejected},
    };
    const int firstDigest = 5000;
    int uid = 100;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ++uid;
        const ResultFields play = SampleFields("Ann" + std::to_string(uid), 900 + uid);
        const WeighedResult weighed =
            c.firstVerdict == StoredVerdict::Flagged ? Flagged(play, {"top: rank 1"}) : Accepted(play);
        const ResultId first = send(uid, {weighed}, firstDigest + uid).scores.at(0).resultId.value();
        c.decide(first);
        const PostOutcome reposted = send(uid, {weighed}, firstDigest + uid);
        EXPECT_TRUE(reposted.repost);
        EXPECT_EQ(reposted.scores.at(0).verdict, c.told);
        EXPECT_EQ(reposted.scores.at(0).rank.has_value(), c.shown);
        if (c.review == ReviewState::Rejected) {
            EXPECT_EQ(reposted.scores.at(0).reasons.back(), "review: rejected by a moderator");
        }
        if (!c.shown && c.review != ReviewState::Pending && c.review != ReviewState::Rejected) {
            EXPECT_EQ(reposted.scores.at(0).reasons.back(), "hidden: taken off the boards by a moderator");
            EXPECT_EQ(PlainReason(reposted.scores.at(0).verdict, reposted.scores.at(0).reasons),
                      "It is not shown: a moderator took it off the list.");
        }
        const std::vector<ResultId> before = pendingIds();
        // Sent again twice, once held by the rules now and once not, beside a new score.
        int copyDigest = firstDigest + 10 * uid;
        for (const WeighedResult& again : {Flagged(play, {"outlier: 99 points a second"}), Accepted(play)}) {
            const std::vector<WeighedResult> table{again, Accepted(SampleFields("Ann" + std::to_string(uid), 10))};
            const PostOutcome outcome = send(uid, table, ++copyDigest);
            const ScoreOutcome& copy = outcome.scores.at(0);
            EXPECT_EQ(copy.verdict, c.told);
            // Its packet posted again: the same answer, in the same words.
            const ScoreOutcome copyAgain = send(uid, table, copyDigest).scores.at(0);
            EXPECT_EQ(copyAgain.verdict, copy.verdict);
            EXPECT_EQ(PlainReason(copyAgain.verdict, copyAgain.reasons), PlainReason(copy.verdict, copy.reasons));
            EXPECT_EQ(copyAgain.rank.has_value(), c.shown);
            EXPECT_EQ(outcome.scores.at(1).verdict, StoredVerdict::Accepted);
            const ResultRecord kept = store_->ReadResult(copy.resultId.value()).value();
            EXPECT_EQ(kept.samePlayOf, first);
            EXPECT_EQ(kept.hidden, !c.shown);
            EXPECT_EQ(kept.review, c.review);
            EXPECT_EQ(kept.reviewNote, c.note);
            EXPECT_EQ(kept.verdict, c.firstVerdict);
            if (kept.verdict == StoredVerdict::Flagged) {
                EXPECT_EQ(kept.reasons.back(), "again: the same play as result " + std::to_string(first) +
                                                   " of this machine and name, sent again: decided with it");
            }
            EXPECT_EQ(pendingIds(), before);  // the queue holds the play once (or not at all)
        }
        const std::vector<std::string> names = Names();
        EXPECT_EQ(std::count(names.begin(), names.end(), play.name), 1);  // the new score's line, or the play's
        const Board board = store_->ReadBoard(BoardQuery{"Star Miner", 0, BoardPeriod::All, kNow, 100, 0});
        const bool playShown = std::any_of(board.entries.begin(), board.entries.end(),
                                           [&](const BoardEntry& e) { return e.points == play.points; });
        EXPECT_EQ(playShown, c.shown);
    }

    // The waiting play decided through either copy: every copy with it, on
    // the boards at once and after a load from the database.
    const ResultId waiting = store_->ListFlagged("Star Miner", true).at(0).id;
    const PlayerRecord machine = store_->ReadPlayer("Star Miner", store_->ReadResult(waiting)->uid);
    std::vector<ResultId> copies;
    for (const ResultRecord& r : machine.results)
        if (r.samePlayOf == waiting) copies.push_back(r.id);
    ASSERT_EQ(copies.size(), 2u);
    const std::int32_t points = store_->ReadResult(waiting)->fields.points;
    const auto onBoard = [&] {
        const Board board = store_->ReadBoard(BoardQuery{"Star Miner", 0, BoardPeriod::All, kNow, 100, 0});
        return std::count_if(board.entries.begin(), board.entries.end(),
                             [&](const BoardEntry& e) { return e.points == points; });
    };
    ASSERT_TRUE(store_->Review(copies[0], true, "mod", "played"));
    EXPECT_EQ(onBoard(), 1);
    for (const ResultId id : {waiting, copies[0], copies[1]})
        EXPECT_EQ(store_->ReadResult(id)->review, ReviewState::Accepted) << id;
    EXPECT_TRUE(pendingIds().empty());
    ASSERT_TRUE(store_->Review(waiting, false, "mod", "on second thought"));
    EXPECT_EQ(onBoard(), 0);
    store_ = Open();
    EXPECT_EQ(onBoard(), 0);
    for (const ResultId id : {waiting, copies[0], copies[1]}) {
        EXPECT_EQ(store_->ReadResult(id)->review, ReviewState::Rejected) << id;
        EXPECT_EQ(store_->ReadResult(id)->reviewNote, "on second thought") << id;
    }
    // The decision recorded once, of the result named.
    ModerationQuery query;
    query.action = "accept";
    query.limit = 10;
    const std::vector<ModerationAction> accepts = store_->FindModeration(query);
    ASSERT_FALSE(accepts.empty());
    EXPECT_EQ(accepts[0].target, std::to_string(copies[0]));
}

// Copies of a waiting play written while a moderator decides it (on
// PostgreSQL by several writers at once): each comes with the play's state
// before the decision, which then reaches it, or with the state after it;
// none is left waiting.
TEST_P(Review, CopiesWrittenWhileTheirPlayIsDecidedEndWithTheDecision) {
    const ResultFields play = SampleFields("Held", 5000);
    const ResultId first =
        *store_->StorePacket(SamplePacket(DigestOf(2000), UidOf(20), kNow, {Flagged(play, {"top: rank 1"})}))
             .scores.at(0)
             .resultId;
    constexpr int kPosts = 32, kThreads = 4;
    std::atomic<int> failures{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&, t] {
            for (int i = t; i < kPosts; i += kThreads) {
                try {
                    PacketRecord packet = SamplePacket(DigestOf(2001 + i), UidOf(20), kNow,
                                                       {Flagged(play, {"top: rank 1"}), Accepted(SampleFields("Held", 10 + i))});
                    packet.results[0].samePlayOf = first;
                    store_->StorePacket(packet);
                } catch (const std::exception&) {
                    failures++;
                }
            }
        });
    }
    EXPECT_TRUE(store_->Review(first, false, "mod", "not played"));
    for (auto& thread : threads) thread.join();
    EXPECT_EQ(failures.load(), 0);
    int copies = 0;
    for (const ResultRecord& r : store_->ReadPlayer("Star Miner", UidOf(20)).results) {
        if (r.samePlayOf != first) continue;
        ++copies;
        EXPECT_EQ(r.review, ReviewState::Rejected) << r.id;
        EXPECT_TRUE(r.hidden) << r.id;
        EXPECT_EQ(r.reviewNote, "not played") << r.id;
    }
    EXPECT_EQ(copies, kPosts);
    EXPECT_TRUE(store_->ListFlagged("Star Miner", true).empty());
}

// One play that its machine sends in several packets at the same moment,
// each weighed before any is kept (so that the score service finds none of
// them kept): one is the play's first result and the others its copies,
// waiting with it; on PostgreSQL written by several writers at once, on
// either engine also in one batch. A packet that holds the play twice
// keeps the second as a copy of the first.
TEST_P(Review, APlaySentInPacketsAtTheSameMomentWaitsOnce) {
    const auto weigh = [&](PacketRecord& packet) {  // what the score service does before the store
        std::vector<ResultFields> fields;
        for (const WeighedResult& r : packet.results) fields.push_back(r.fields);
        const std::vector<SamePlays> same = store_->FindSamePlays("Star Miner", packet.uid, fields);
        for (std::size_t i = 0; i < same.size(); ++i) packet.results[i].samePlayOf = same[i].samePlayer.value_or(0);
    };
    // The machine's results of these points, oldest first.
    const auto resultsOf = [&](const std::string& uid, std::int32_t points) {
        std::vector<ResultRecord> found;
        for (const ResultRecord& r : store_->ReadPlayer("Star Miner", uid).results)
            if (r.fields.points == points) found.push_back(r);
        std::sort(found.begin(), found.end(), [](const ResultRecord& a, const ResultRecord& b) { return a.id < b.id; });
        return found;
    };
    const auto waiting = [&](const std::string& uid) {
        std::vector<ResultId> ids;
        for (const ResultRecord& r : store_->ListFlagged("Star Miner", true))
            if (r.uid == uid) ids.push_back(r.id);
        return ids;
    };
    constexpr int kThreads = 4, kRounds = 6;
    for (int round = 0; round < kRounds; ++round) {
        SCOPED_TRACE(round);
        const std::string uid = UidOf(300 + round);
        const ResultFields play = SampleFields("Twice", 7000 + round);
        std::atomic<int> weighed{0}, failures{0};
        std::vector<StoredVerdict> told(kThreads, StoredVerdict::Accepted);
        std::vector<std::thread> threads;
        for (int t = 0; t < kThreads; ++t) {
            threads.emplace_back([&, t] {
                try {
                    PacketRecord packet = SamplePacket(DigestOf(3000 + round * kThreads + t), uid, kNow,
                                                       {Flagged(play, {"top: rank 1"}), Accepted(SampleFields("Twice", 10 + t))});
                    weigh(packet);
                    for (++weighed; weighed.load() < kThreads;) std::this_thread::yield();
                    told[t] = store_->StorePacket(packet).scores.at(0).verdict;
                } catch (const std::exception&) {
                    failures++;
                }
            });
        }
        for (auto& thread : threads) thread.join();
        ASSERT_EQ(failures.load(), 0);
        const std::vector<ResultRecord> kept = resultsOf(uid, play.points);
        ASSERT_EQ(kept.size(), static_cast<std::size_t>(kThreads));  // every packet kept
        EXPECT_EQ(kept[0].samePlayOf, 0);
        for (std::size_t i = 1; i < kept.size(); ++i) {
            EXPECT_EQ(kept[i].samePlayOf, kept[0].id) << kept[i].id;
            EXPECT_EQ(kept[i].review, ReviewState::Pending) << kept[i].id;
            EXPECT_EQ(kept[i].reasons.back(), "again: the same play as result " + std::to_string(kept[0].id) +
                                                  " of this machine and name, sent again: decided with it");
        }
        EXPECT_EQ(waiting(uid), std::vector<ResultId>{kept[0].id});
        EXPECT_EQ(told, std::vector<StoredVerdict>(kThreads, StoredVerdict::Flagged));
        ASSERT_TRUE(store_->Review(kept[0].id, false, "mod", "not played"));
        for (const ResultRecord& r : resultsOf(uid, play.points)) EXPECT_EQ(r.review, ReviewState::Rejected) << r.id;
    }

    // Twice in one packet, held and accepted by the rules.
    for (const bool held : {true, false}) {
        SCOPED_TRACE(held);
        const ResultFields play = SampleFields("Table", held ? 8000 : 800);
        const WeighedResult weighed = held ? Flagged(play, {"top: rank 1"}) : Accepted(play);
        PacketRecord packet = SamplePacket(DigestOf(held ? 3900 : 3901), UidOf(399), kNow, {weighed, weighed});
        weigh(packet);
        const PostOutcome outcome = store_->StorePacket(packet);
        const std::vector<ResultRecord> kept = resultsOf(UidOf(399), play.points);
        ASSERT_EQ(kept.size(), 2u);
        EXPECT_EQ(kept[0].samePlayOf, 0);
        EXPECT_EQ(kept[1].samePlayOf, kept[0].id);
        EXPECT_EQ(kept[1].hidden, held);
        EXPECT_EQ(kept[1].reasons.empty(), !held);
        EXPECT_EQ(outcome.scores.at(1).verdict, held ? StoredVerdict::Flagged : StoredVerdict::Accepted);
        EXPECT_EQ(outcome.scores.at(1).reasons, kept[1].reasons);
        EXPECT_EQ(outcome.scores.at(1).resultId, kept[1].id);
    }
    EXPECT_EQ(waiting(UidOf(399)).size(), 1u);
}

INSTANTIATE_TEST_SUITE_P(Engines, Review, ::testing::Values("sqlite", "postgresql"),
                         [](const ::testing::TestParamInfo<std::string>& info) { return info.param; });

TEST(PlayerId, IsTheHmacOfTheUidAndStableInTheDataFolder) {
    // HMAC-SHA256("a test's own secret", "0123456789ABCDEF0123456789ABCDEF"), its first 12 bytes.
    EXPECT_EQ(PlayerIdOf("a test's own secret", "0123456789ABCDEF0123456789ABCDEF"), "c19e4add3716074e4def59d1");
    EXPECT_NE(PlayerIdOf("another secret of ours", "0123456789ABCDEF0123456789ABCDEF"),
              PlayerIdOf("a test's own secret", "0123456789ABCDEF0123456789ABCDEF"));

    std::string whyNot;
    const auto scratch = MakeScratchDatabase("sqlite", whyNot);
    ServerConfig config;
    config.file = scratch->DataFolder() + "/server.toml";
    config.dataFolder = scratch->DataFolder() + "/data";
    const std::string made = PlayerIdSecret(config, nullptr);
    EXPECT_EQ(made.size(), 64u);
    EXPECT_EQ(PlayerIdSecret(config, nullptr), made);  // made once, then read
    struct stat info {};
    ASSERT_EQ(::stat((config.dataFolder + "/player-id-secret").c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600u);
    config.playerSecret = "the configured secret";
    EXPECT_EQ(PlayerIdSecret(config, nullptr), "the configured secret");
    EXPECT_EQ(PlayerIdSecret(config, "the environment's secret"), "the environment's secret");
    EXPECT_THROW(PlayerIdSecret(config, "too short"), std::runtime_error);
}

TEST(PlainReason, TellsThePlayerWithoutRulesChecksumsOrLimits) {
    struct Case {
        StoredVerdict verdict;
        std::vector<std::string> reasons;
        const char* says;
    };
    const Case cases[] = {
        {StoredVerdict::Accepted, {}, ""},
        {StoredVerdict::Flagged, {"build: unknown build (REx -20889805, RDl 1, RIn 2)"},
         "A moderator looks at it before it goes on the list: it comes from a version of the game this server does "
         "not know yet."},
        {StoredVerdict::Flagged, {"top: would enter the top 10 of its board (rank 3)"},
         "A moderator looks at it before it goes on the list: it would enter the top places."},
        {StoredVerdict::Flagged, {"top: rank 1", "names: 9 names of this machine on this board, more than 8"},
         "A moderator looks at it before it goes on the list: many names were sent from the same computer."},
        {StoredVerdict::Rejected, {"build: unknown build (REx 1, RDl 2, RIn 3)", "history: PStat line 1 is not key:count;"},
         "It was not accepted: the game's record of how the score was made is damaged or shows what the game cannot "
         "do."},
        {StoredVerdict::Rejected, {"time: TStamp 99:99 is not a date"}, "It was not accepted: its date and time are not valid."},
        {StoredVerdict::Rejected, {"someday: a rule of a later server"}, "It does not agree with what the game records."},
        {StoredVerdict::Flagged, {"top: rank 2", "again: the same play as result 7 of this machine and name"},
         "A moderator looks at it before it goes on the list: the same play was sent before and waits for a "
         "moderator."},
        {StoredVerdict::Rejected, {"top: rank 2", "again: the same play as result 7 of this machine and name"},
         "It was not accepted: a moderator did not accept the same play when it was sent before."},
        {StoredVerdict::Rejected, {"top: rank 2", "review: rejected by a moderator"},
         "It was not accepted: a moderator did not accept it."},
        {StoredVerdict::Rejected, {"top: rank 2", "again: the same play as result 7", "review: rejected by a moderator"},
         "It was not accepted: a moderator did not accept the same play when it was sent before."},
        {StoredVerdict::Rejected, {"hidden: taken off the boards by a moderator"},
         "It is not shown: a moderator took it off the list."},
    };
    for (const Case& c : cases) {
        const std::string said = PlainReason(c.verdict, c.reasons);
        EXPECT_EQ(said, c.says);
        for (const char* technical : {"REx", ":count", "rank", "8", "TStamp"}) EXPECT_EQ(said.find(technical), std::string::npos);
    }
}

}  // namespace
}  // namespace hs::server::test
