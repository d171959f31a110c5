// Posts of many threads through one store whose writers commit several
// batches at once (PostgreSQL; SQLite's one writer takes the same load): the
// same packets from several threads at once, machines and names shared
// between batches, packets that the database refuses among them (their
// batches go packet by packet, which can lose a deadlock to another
// batch). Afterwards every packet is kept exactly once with all its
// results, each post that was kept says so once and the others are
// reposts of it, nothing refused is kept, and the boards in memory are the
// database's.
#include <gtest/gtest.h>

#include <atomic>
#include <ctime>
#include <map>
#include <mutex>
#include <set>
#include <thread>

#include "server/storage/board_period.h"
#include "server/storage/board_source.h"
#include "server/storage/score_store.h"
#include "store_test_support.h"

namespace hs::server::test {
namespace {

class ParallelWriters : public ScratchStoreTest {};

TEST_P(ParallelWriters, EveryPacketOnceWithAllItsResultsAndTheBoardsAsTheDatabase) {
    StoreOptions options;
    options.writerConnections = 4;
    options.maxBatchPackets = 5;  // many small batches, several at once
    std::atomic<std::size_t> committedPosts{0};
    options.onCommit = [&](std::size_t posts) { committedPosts += posts; };
    auto store = OpenScoreStore(scratch_->Setting(), scratch_->DataFolder(), options);

    const std::int64_t now = static_cast<std::int64_t>(std::time(nullptr));
    constexpr int kDigests = 120;
    constexpr int kThreads = 12;
    constexpr int kPerThread = 30;
    // Packet n: three results of machine n % 9 under one of two names, with
    // ties of points and times across packets; every 17th has a mode the
    // database refuses.
    auto packetOf = [&](int n) {
        const bool refused = n % 17 == 0;
        const std::string name = n % 2 ? "Odd" : "Even";
        return SamplePacket(DigestOf(2000 + n), UidOf(n % 9), now - (n % 4) * 3600,
                            {Accepted(SampleFields(name, 100 * (n % 5), 0)),
                             Accepted(SampleFields(name, 7 * n, refused ? 42 : 1)),
                             Rejected(SampleFields(name, 999999, 0), {"points"})});
    };

    std::mutex answersMutex;
    std::map<int, std::vector<PostOutcome>> answers;  // by packet
    std::atomic<int> refusals{0}, failures{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&, t] {
            for (int i = 0; i < kPerThread; ++i) {
                // Thread t posts n = 5t + 4i mod kDigests: each packet from
                // three threads, at about the same time.
                const int n = (5 * t + 4 * i) % kDigests;
                try {
                    PostOutcome outcome = store->StorePacket(packetOf(n));
                    std::lock_guard<std::mutex> lock(answersMutex);
                    answers[n].push_back(std::move(outcome));
                } catch (const StoreError& error) {
                    if (n % 17 == 0) {
                        refusals++;
                    } else {
                        ADD_FAILURE() << "packet " << n << ": " << error.what();
                        failures++;
                    }
                }
            }
        });
    }
    for (auto& thread : threads) thread.join();
    ASSERT_EQ(failures.load(), 0);

    auto raw = scratch_->Raw();
    auto count = [&](const std::string& sql) { return std::stoll(raw->Query(sql, {}).at(0).at(0).value_or("-1")); };
    std::size_t kept = 0;
    for (const auto& [n, outcomes] : answers) {
        SCOPED_TRACE(n);
        ASSERT_NE(n % 17, 0) << "a packet the database refuses was answered as kept";
        int first = 0;
        for (const PostOutcome& outcome : outcomes) {
            if (!outcome.repost) ++first;
            EXPECT_EQ(outcome.packetId, outcomes[0].packetId) << "every post of a packet answers its one row";
            EXPECT_EQ(outcome.scores.size(), 3u);
        }
        EXPECT_EQ(first, 1) << "one post keeps the packet, the others are its reposts";
        ++kept;
    }
    EXPECT_GT(refusals.load(), 0);
    EXPECT_EQ(count("SELECT COUNT(*) FROM packets"), static_cast<long long>(kept));
    EXPECT_EQ(count("SELECT COUNT(DISTINCT digest) FROM packets"), static_cast<long long>(kept));
    EXPECT_EQ(count("SELECT COUNT(*) FROM packets p WHERE (SELECT COUNT(*) FROM results r WHERE r.packet_id = p.id)"
                    " <> 2 OR (SELECT COUNT(*) FROM rejections j WHERE j.packet_id = p.id) <> 1"),
              0)
        << "a packet kept without all its results";
    EXPECT_EQ(count("SELECT COUNT(*) FROM results r WHERE NOT EXISTS (SELECT 1 FROM packets p WHERE p.id = r.packet_id"
                    " AND p.uid = r.uid AND p.game_id = r.game_id AND p.received_utc = r.received_utc)"
                    " OR NOT EXISTS (SELECT 1 FROM players y WHERE y.id = r.player_id AND y.uid = r.uid)"),
              0)
        << "a result that names another packet or player than its own";
    EXPECT_EQ(committedPosts.load(), static_cast<std::size_t>(kThreads * kPerThread))
        << "each post counted once, in the one commit that answered it";

    for (std::int32_t mode : {0, 1}) {
        for (BoardPeriod period : {BoardPeriod::All, BoardPeriod::Week, BoardPeriod::Day}) {
            SCOPED_TRACE("mode " + std::to_string(mode) + " period " + std::to_string(static_cast<int>(period)));
            const BoardQuery query{"Star Miner", mode, period, now, 1000, 0};
            EXPECT_EQ(Described(store->ReadBoard(query)), Described(ReadBoardFrom(*raw, query)));
        }
    }
    for (const SqlRow& row : raw->Query("SELECT id FROM results", {})) {
        const ResultId id = std::stoll(*row.at(0));
        EXPECT_EQ(store->RankOf(id), RankFrom(*raw, id)) << "rank of " << id;
    }
}

INSTANTIATE_TEST_SUITE_P(Engines, ParallelWriters, ::testing::Values("sqlite", "postgresql"),
                         [](const ::testing::TestParamInfo<std::string>& info) { return info.param; });

}  // namespace
}  // namespace hs::server::test
