#include "server/storage/commit_queue.h"

#include <algorithm>
#include <tuple>

#include "server/storage/score_store.h"

namespace hs::server {

CommitQueue::CommitQueue(BatchWriter writer, std::size_t maxBatch, CommitObserver observer, std::size_t writers,
                         std::size_t parallelFrom, Publisher publish)
    : writer_(std::move(writer)),
      maxBatch_(std::max<std::size_t>(maxBatch, 1)),
      observer_(std::move(observer)),
      publish_(std::move(publish)),
      writers_(std::max<std::size_t>(writers, 1)),
      parallelFrom_(std::clamp<std::size_t>(parallelFrom, 1, maxBatch_)) {}

std::size_t CommitQueue::Waiting() {
    std::lock_guard<std::mutex> lock(mutex_);
    return pending_.size();
}

PacketWrite CommitQueue::Submit(const PacketRecord& packet) {
    Waiter self{&packet, false, false, {}, {}};
    std::unique_lock<std::mutex> lock(mutex_);
    pending_.push_back(&self);
    while (!self.done) {
        // In another leader's batch, every writer busy, or too few posts
        // for a batch beside the one being written: wait to be woken, by
        // the end of this one's batch or as the oldest when a batch ends
        // (the post that makes enough leads at once).
        if (self.taken || writing_ >= writers_ || (writing_ > 0 && pending_.size() < parallelFrom_)) {
            self.wake.wait(lock);
            continue;
        }
        // Lead: take the oldest waiters (this one among them unless more
        // than a batch waited before it; then this one leads again after).
        ++writing_;
        const std::size_t count = std::min(maxBatch_, pending_.size());
        std::vector<Waiter*> batch(pending_.begin(), pending_.begin() + static_cast<std::ptrdiff_t>(count));
        pending_.erase(pending_.begin(), pending_.begin() + static_cast<std::ptrdiff_t>(count));
        for (Waiter* waiter : batch) waiter->taken = true;
        lock.unlock();

        // Written in the order of their digests, so that servers sharing a
        // database take the packets' row locks in the same order.
        std::sort(batch.begin(), batch.end(),
                  [](const Waiter* a, const Waiter* b) {
                      return std::tie(a->packet->digest, a->packet->game) <
                             std::tie(b->packet->digest, b->packet->game);
                  });
        std::vector<const PacketRecord*> packets;
        packets.reserve(batch.size());
        for (const Waiter* waiter : batch) packets.push_back(waiter->packet);
        std::vector<PacketWrite> writes;
        std::exception_ptr failure;
        try {
            writes = writer_(packets);
            if (writes.size() != batch.size()) throw StoreError("the writer answered another number of packets");
        } catch (...) {
            failure = std::current_exception();
        }
        // The writer is free: the next batch starts while this one is
        // published (with one writer, the boards' update no longer holds
        // up the next batch's statements).
        lock.lock();
        --writing_;
        // The oldest post still waiting may lead (not this one, which
        // publishes first; another takes it into its batch meanwhile).
        for (Waiter* waiter : pending_) {
            if (waiter == &self) continue;
            waiter->wake.notify_one();
            break;
        }
        lock.unlock();
        if (!failure && publish_) {
            try {
                publish_(packets, writes);
            } catch (...) {  // durable all the same
            }
        }
        if (!failure && observer_) {
            try {
                observer_(batch.size());
            } catch (...) {  // a counter's failure is no failure of the posts
            }
        }

        lock.lock();
        for (std::size_t i = 0; i < batch.size(); ++i) {
            if (failure) {
                batch[i]->write = PacketWrite{};
                batch[i]->write.error = failure;
            } else {
                batch[i]->write = std::move(writes[i]);
            }
            batch[i]->done = true;
            // Under the lock: once it is released, a waiter may return and
            // take its wake-up with it.
            if (batch[i] != &self) batch[i]->wake.notify_one();
        }
    }
    return std::move(self.write);
}

}  // namespace hs::server
