// Group commit: the posts that reach the store while a commit is on its way
// wait together and go to the database as the next batch, in ONE transaction,
// so that a burst of posts costs one durable flush instead of one each.
// Every caller returns only when the batch that holds its packet has been
// committed (or has failed). No thread of its own: a waiting caller writes
// the batch for the others (leader and followers). Up to `writers` batches
// are written at once, each by a leader of its own (on a connection of its
// own: PostgreSQL). While one is written, another starts only once
// `parallelFrom` posts wait for it, so that batches stay large enough for
// their commits to be worth it; a post that arrives while all writers are
// busy waits for the next batch. A batch's writer is free for the next one
// once it has committed: the batch is then published (the boards), and its
// posts answered. Each waiter is woken on its own: when its
// batch is committed, or when it is the oldest and a writer is free, never
// all of them at each commit.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <mutex>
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

    // `maxBatch` 1 commits every packet on its own.
    CommitQueue(BatchWriter writer, std::size_t maxBatch, CommitObserver observer, std::size_t writers = 1,
                std::size_t parallelFrom = 1, Publisher publish = nullptr);

    // Blocks until the packet's batch is committed. A failure of the whole
    // batch comes back as the write's error, like a failure of the packet.
    PacketWrite Submit(const PacketRecord& packet);

    // The posts waiting for a batch to take them (not those being written).
    std::size_t Waiting();

private:
    struct Waiter {
        const PacketRecord* packet;
        bool taken = false;  // in a batch being written
        bool done = false;
        PacketWrite write;
        std::condition_variable wake;
    };

    BatchWriter writer_;
    std::size_t maxBatch_;
    CommitObserver observer_;
    Publisher publish_;
    std::size_t writers_;
    std::size_t parallelFrom_;
    std::mutex mutex_;  // guards the waiters and writing_
    std::deque<Waiter*> pending_;
    std::size_t writing_ = 0;  // batches being written
};

}  // namespace hs::server
