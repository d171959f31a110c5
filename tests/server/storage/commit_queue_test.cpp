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

        std::vector<std::size_t> sizes;
        for (const auto& batch : writer.Batches()) {
            sizes.push_back(batch.size());
            EXPECT_TRUE(std::is_sorted(batch.begin(), batch.end()));
        }
        EXPECT_EQ(sizes, c.batchSizes);
        std::vector<std::size_t> expectCommitted(sizes.begin() + (c.failFirst ? 1 : 0), sizes.end());
        EXPECT_EQ(committed, expectCommitted) << "only durable batches are counted";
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

}  // namespace
}  // namespace hs::server::test
