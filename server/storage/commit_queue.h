// Group commit: the posts that reach the store while a commit is on its way
// wait together and go to the database as the next batch, in ONE transaction,
// so that a burst of posts costs one durable flush instead of one each.
// Every post is answered only when the batch that holds its packet has been
// committed (or has failed). A post holds no thread while it waits: the
// queue's own few threads write the batches and answer their posts. Up to
// `writers` batches are written at once, each by a thread of its own (on a
// connection of its own: PostgreSQL). While one is written, another starts
// only once `parallelFrom` posts wait for it, so that batches stay large
// enough for their commits to be worth it; a post that arrives while all
// writers are busy waits for the next batch. A batch's writer is free for
// the next one once it has committed: another of the queue's threads writes
// the next batch while this one publishes the batch (the boards) and then
// answers its posts.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

#include "server/storage/packet_writer.h"

namespace hs::server {

class CommitQueue {
public:
    // Writes and commits a batch, answering in its order (WritePackets);
    // throws when the batch as a whole failed. Called by up to `writers`
    // threads at once.
    using BatchWriter = std::function<std::vector<PacketWrite>(const std::vector<const PacketRecord*>&)>;
    // Told the number of packets of each batch committed; may be null.
    using CommitObserver = std::function<void(std::size_t packets)>;
    // Given each batch committed and its answers, once its writer is free for
    // the next batch and before its posts are answered (the boards); may be
    // null. Batches committed at once may be published at once, in either
    // order. Its failure is no failure of the posts (they are durable).
    using Publisher =
        std::function<void(const std::vector<const PacketRecord*>&, const std::vector<PacketWrite>&)>;
    // A post's answer: its packet's write, or the failure of its batch as
    // the write's error. Called once, on one of the queue's threads, after
    // the batch's publication; it should not block for long (the thread
    // answers the rest of the batch after it).
    using Completion = std::function<void(PacketWrite)>;

    // `maxBatch` 1 commits every packet on its own. `threadStart` (may be
    // null) runs first on each of the queue's threads.
    CommitQueue(BatchWriter writer, std::size_t maxBatch, CommitObserver observer, std::size_t writers = 1,
                std::size_t parallelFrom = 1, Publisher publish = nullptr, std::function<void()> threadStart = nullptr);
    // Writes and answers every post still waiting, then stops its threads.
    ~CommitQueue();
    CommitQueue(const CommitQueue&) = delete;
    CommitQueue& operator=(const CommitQueue&) = delete;

    // Queues the packet for the next batch and returns at once; `done` is
    // told its write once the batch is committed (or failed). The packet
    // must stay as it is until then.
    void SubmitAsync(const PacketRecord& packet, Completion done);
    // Blocks until the packet's batch is committed. A failure of the whole
    // batch comes back as the write's error, like a failure of the packet.
    PacketWrite Submit(const PacketRecord& packet);

    // The posts waiting for a batch to take them (not those being written).
    std::size_t Waiting();

private:
    struct Waiter {
        const PacketRecord* packet;
        Completion done;
    };

    // Under the mutex: a thread may take the next batch now.
    bool MayLead() const;
    void Run(const std::function<void()>& threadStart);
    void WriteAndAnswer(std::vector<Waiter> batch);

    BatchWriter writer_;
    std::size_t maxBatch_;
    CommitObserver observer_;
    Publisher publish_;
    std::size_t writers_;
    std::size_t parallelFrom_;
    std::mutex mutex_;  // guards the waiters, writing_ and stopping_
    std::condition_variable work_;  // a batch may be taken, or the queue stops
    std::deque<Waiter> pending_;
    std::size_t writing_ = 0;  // batches being written
    bool stopping_ = false;
    std::vector<std::thread> threads_;
};

}  // namespace hs::server
