// Group commit: posts that arrive while a batch is being written wait and go
// together as the next batch (in the order of their digests, at most the
// batch's size); each caller is answered only once its own batch is written,
// with its own packet's answer; a failed batch fails each of its posts.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "server/storage/commit_queue.h"
#include "server/storage/score_store.h"
#include "store_test_support.h"

namespace hs::server::test {
namespace {

// A writer that holds its first batch until the test opens it, so that the
// posts arriving meanwhile pile up; it can fail the first batch.
class GatedWriter {
public:
    explicit GatedWriter(bool failFirst) : failFirst_(failFirst) {}

    std::vector<PacketWrite> Write(const std::vector<const PacketRecord*>& packets) {
        std::unique_lock<std::mutex> lock(mutex_);
        batches_.emplace_back();
        for (const PacketRecord* p : packets) batches_.back().push_back(p->digest);
        changed_.notify_all();
        changed_.wait(lock, [&] { return open_; });
        if (batches_.size() == 1 && failFirst_) throw StoreError("the database went away");
        std::vector<PacketWrite> writes(packets.size());
        for (std::size_t i = 0; i < packets.size(); ++i) {
            writes[i].stored = true;
            writes[i].packetId = std::stoll(packets[i]->digest.substr(24), nullptr, 16);
        }
        return writes;
    }
    void WaitForFirstBatch() {
        std::unique_lock<std::mutex> lock(mutex_);
        changed_.wait(lock, [&] { return !batches_.empty(); });
    }
    void Open() {
        std::lock_guard<std::mutex> lock(mutex_);
        open_ = true;
        changed_.notify_all();
    }
    std::vector<std::vector<std::string>> Batches() {
        std::lock_guard<std::mutex> lock(mutex_);
        return batches_;
    }
    // The size of each batch written; each must have come in digest order.
    std::vector<std::size_t> SortedSizes() {
        std::vector<std::size_t> sizes;
        for (const auto& batch : Batches()) {
            sizes.push_back(batch.size());
            EXPECT_TRUE(std::is_sorted(batch.begin(), batch.end()));
        }
        return sizes;
    }

private:
    const bool failFirst_;
    std::mutex mutex_;
    std::condition_variable changed_;
    bool open_ = false;
    std::vector<std::vector<std::string>> batches_;
};

TEST(CommitQueue, PostsArrivingDuringACommitShareTheNextAndEachGetsItsOwnAnswer) {
    struct Case {
        const char* what;
        std::size_t maxBatch;
        bool failFirst;
        std::vector<std::size_t> batchSizes;
    };
    const Case cases[] = {
        {"grouped", 64, false, {1, 8}},
        {"grouped up to the most of a batch", 3, false, {1, 3, 3, 2}},
        {"batching off", 1, false, {1, 1, 1, 1, 1, 1, 1, 1, 1}},
        {"the first batch fails", 64, true, {1, 8}},
    };
    constexpr int kPosts = 9;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        GatedWriter writer(c.failFirst);
        std::mutex committedMutex;
        std::vector<std::size_t> committed;
        CommitQueue queue([&](const auto& packets) { return writer.Write(packets); }, c.maxBatch,
                          [&](std::size_t n) {
                              std::lock_guard<std::mutex> lock(committedMutex);
                              committed.push_back(n);
                          });
        std::vector<PacketRecord> packets;
        // Digests in falling order of arrival: a batch is written sorted.
        for (int i = 0; i < kPosts; ++i) packets.push_back(SamplePacket(DigestOf(100 - i), UidOf(i), 0, {}));
        std::vector<PacketWrite> answers(kPosts);
        std::atomic<int> answered{0};
        std::vector<std::thread> threads;
        auto post = [&](int i) {
            threads.emplace_back([&, i] {
                answers[i] = queue.Submit(packets[i]);
                answered++;
            });
        };
        post(0);
        writer.WaitForFirstBatch();
        for (int i = 1; i < kPosts; ++i) post(i);
        for (int spins = 0; queue.Waiting() < kPosts - 1 && spins < 5000; ++spins)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        ASSERT_EQ(queue.Waiting(), kPosts - 1u);
        EXPECT_EQ(answered.load(), 0) << "nobody is answered before the batch is written";
        writer.Open();
        for (auto& thread : threads) thread.join();

        const std::vector<std::size_t> sizes = writer.SortedSizes();
        EXPECT_EQ(sizes, c.batchSizes);
        // A batch is published while the next one is written, so the counts
        // may come in another order than the batches were written.
        std::vector<std::size_t> expectCommitted(sizes.begin() + (c.failFirst ? 1 : 0), sizes.end());
        std::sort(committed.begin(), committed.end());
        std::sort(expectCommitted.begin(), expectCommitted.end());
        EXPECT_EQ(committed, expectCommitted) << "only durable batches are counted, each once";
        for (int i = 0; i < kPosts; ++i) {
            SCOPED_TRACE(i);
            if (c.failFirst && i == 0) {
                ASSERT_TRUE(answers[i].error);
                EXPECT_THROW(std::rethrow_exception(answers[i].error), StoreError);
                continue;
            }
            EXPECT_FALSE(answers[i].error);
            EXPECT_TRUE(answers[i].stored);
            EXPECT_EQ(answers[i].packetId, std::stoll(packets[i].digest.substr(24), nullptr, 16)) << "its own answer";
        }
    }
}

// A post waits for its commit without holding its caller: SubmitAsync
// returns at once, and the post is told its own write on one of the
// queue's threads once its batch is written; the queue's end writes and
// answers the posts still waiting.
TEST(CommitQueue, APostWaitsWithoutItsCallerAndTheQueuesEndAnswersEveryPost) {
    constexpr int kPosts = 5;
    GatedWriter writer(false);
    std::vector<PacketRecord> packets;
    for (int i = 0; i < kPosts; ++i) packets.push_back(SamplePacket(DigestOf(i + 1), UidOf(i), 0, {}));
    std::mutex mutex;
    std::vector<PacketWrite> answers(kPosts);
    std::vector<std::thread::id> answeredOn;
    {
        CommitQueue queue([&](const auto& batch) { return writer.Write(batch); }, 64, nullptr);
        for (int i = 0; i < kPosts; ++i)
            queue.SubmitAsync(packets[i], [&, i](PacketWrite write) {
                std::lock_guard<std::mutex> lock(mutex);
                answers[i] = std::move(write);
                answeredOn.push_back(std::this_thread::get_id());
            });
        writer.WaitForFirstBatch();
        {
            std::lock_guard<std::mutex> lock(mutex);
            EXPECT_TRUE(answeredOn.empty()) << "answered before its batch was written";
        }
        writer.Open();
    }
    ASSERT_EQ(answeredOn.size(), static_cast<std::size_t>(kPosts)) << "every post answered once by the queue's end";
    for (const std::thread::id& thread : answeredOn) EXPECT_NE(thread, std::this_thread::get_id());
    for (int i = 0; i < kPosts; ++i) {
        EXPECT_TRUE(answers[i].stored && !answers[i].error) << i;
        EXPECT_EQ(answers[i].packetId, std::stoll(packets[i].digest.substr(24), nullptr, 16)) << "its own answer";
    }
}

// A committed batch is published (the boards) before its posts are
// answered, while the one writer already writes the next batch; a publisher
// that fails fails no post, the batch being durable.
TEST(CommitQueue, TheNextBatchIsWrittenWhileOneIsPublished) {
    for (const bool publisherFails : {false, true}) {
        SCOPED_TRACE(publisherFails ? "the publisher fails" : "published");
        std::mutex mutex;
        std::condition_variable changed;
        std::vector<std::size_t> written, published;
        bool open = false;
        CommitQueue queue(
            [&](const std::vector<const PacketRecord*>& packets) {
                std::vector<PacketWrite> writes(packets.size());
                for (PacketWrite& write : writes) write.stored = true;
                std::lock_guard<std::mutex> lock(mutex);
                written.push_back(packets.size());
                changed.notify_all();
                return writes;
            },
            64, nullptr, 1, 1,
            [&](const std::vector<const PacketRecord*>& packets, const std::vector<PacketWrite>& writes) {
                EXPECT_EQ(packets.size(), writes.size());
                std::unique_lock<std::mutex> lock(mutex);
                published.push_back(packets.size());
                changed.notify_all();
                if (published.size() == 1) changed.wait(lock, [&] { return open; });  // the first is held
                if (publisherFails) throw StoreError("the boards failed");
            });
        const std::vector<PacketRecord> packets = {SamplePacket(DigestOf(1), UidOf(1), 0, {}),
                                                   SamplePacket(DigestOf(2), UidOf(2), 0, {})};
        std::atomic<bool> firstAnswered{false};
        PacketWrite first, second;
        std::thread a([&] {
            first = queue.Submit(packets[0]);
            firstAnswered = true;
        });
        {
            std::unique_lock<std::mutex> lock(mutex);
            ASSERT_TRUE(changed.wait_for(lock, std::chrono::seconds(10), [&] { return published.size() == 1; }));
        }
        std::thread b([&] { second = queue.Submit(packets[1]); });
        {
            std::unique_lock<std::mutex> lock(mutex);
            EXPECT_TRUE(changed.wait_for(lock, std::chrono::seconds(10), [&] { return written.size() == 2; }))
                << "the next batch waited for the publication";
            EXPECT_FALSE(firstAnswered.load()) << "answered before its batch was published";
            open = true;
            changed.notify_all();
        }
        a.join();
        b.join();
        EXPECT_TRUE(first.stored && !first.error);
        EXPECT_TRUE(second.stored && !second.error);
        EXPECT_EQ(published, (std::vector<std::size_t>{1, 1}));
    }
}

// With several writers, up to that many batches are written at once, each
// by a thread of its own, a batch beside a busy one once `parallelFrom`
// posts wait for it; the posts that arrive while all writers are busy wait
// together for the next free one.
TEST(CommitQueue, SeveralWritersWriteBatchesAtOnceAndNoMore) {
    struct Case {
        const char* what;
        std::size_t parallelFrom;
        std::vector<int> arrivals;                  // posts arriving together, one group after another
        std::vector<std::size_t> batchesInFlight;  // after each group
        std::vector<std::size_t> batchSizes;
    };
    const Case cases[] = {
        {"a batch beside a busy one at once", 1, {1, 1, 1, 6}, {1, 2, 3, 3}, {1, 1, 1, 6}},
        {"a batch beside a busy one from three posts", 3, {1, 2, 1, 2, 1, 1}, {1, 1, 2, 2, 3, 3}, {1, 3, 3, 1}},
    };
    constexpr std::size_t kWriters = 3;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        GatedWriter writer(false);
        std::atomic<int> inFlight{0}, mostInFlight{0};
        CommitQueue queue(
            [&](const auto& packets) {
                const int now = ++inFlight;
                for (int most = mostInFlight.load(); now > most && !mostInFlight.compare_exchange_weak(most, now);) {
                }
                auto writes = writer.Write(packets);
                --inFlight;
                return writes;
            },
            64, nullptr, kWriters, c.parallelFrom);
        int posts = 0;
        for (int group : c.arrivals) posts += group;
        std::vector<PacketRecord> packets;
        for (int i = 0; i < posts; ++i) packets.push_back(SamplePacket(DigestOf(100 - i), UidOf(i), 0, {}));
        std::vector<PacketWrite> answers(static_cast<std::size_t>(posts));
        std::vector<std::thread> threads;
        auto waitFor = [](auto done) {
            for (int spins = 0; !done() && spins < 5000; ++spins)
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
        };
        int sent = 0;
        std::size_t waiting = 0;
        for (std::size_t g = 0; g < c.arrivals.size(); ++g) {
            for (int k = 0; k < c.arrivals[g]; ++k, ++sent)
                threads.emplace_back([&, i = sent] { answers[i] = queue.Submit(packets[i]); });
            // The posts of the group either wait or are in a batch now.
            waitFor([&] {
                std::size_t inBatches = 0;
                for (const auto& batch : writer.Batches()) inBatches += batch.size();
                return inBatches + queue.Waiting() == static_cast<std::size_t>(sent) &&
                       writer.Batches().size() == c.batchesInFlight[g];
            });
            EXPECT_EQ(writer.Batches().size(), c.batchesInFlight[g]) << "after group " << g;
            waiting = queue.Waiting();
        }
        EXPECT_GT(waiting, 0u) << "posts are left for the next free writer";
        writer.Open();
        for (auto& thread : threads) thread.join();

        EXPECT_EQ(writer.SortedSizes(), c.batchSizes);
        EXPECT_EQ(mostInFlight.load(), static_cast<int>(kWriters));
        for (int i = 0; i < posts; ++i) {
            EXPECT_FALSE(answers[i].error) << i;
            EXPECT_EQ(answers[i].packetId, std::stoll(packets[i].digest.substr(24), nullptr, 16)) << "its own answer";
        }
    }
}

}  // namespace
}  // namespace hs::server::test
