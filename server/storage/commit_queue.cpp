#include "server/storage/commit_queue.h"

#include <algorithm>
#include <future>
#include <memory>
#include <tuple>

#include "server/storage/score_store.h"

namespace hs::server {

CommitQueue::CommitQueue(BatchWriter writer, std::size_t maxBatch, CommitObserver observer, std::size_t writers,
                         std::size_t parallelFrom, Publisher publish, std::function<void()> threadStart)
    : writer_(std::move(writer)),
      maxBatch_(std::max<std::size_t>(maxBatch, 1)),
      observer_(std::move(observer)),
      publish_(std::move(publish)),
      writers_(std::max<std::size_t>(writers, 1)),
      parallelFrom_(std::clamp<std::size_t>(parallelFrom, 1, maxBatch_)) {
    // A thread for each writer, and as many again (and one) to publish and
    // answer the batches written, so that a writer that is free always
    // finds a thread to write the next batch.
    const std::size_t threads = 2 * writers_ + 1;
    threads_.reserve(threads);
    for (std::size_t i = 0; i < threads; ++i) threads_.emplace_back([this, threadStart] { Run(threadStart); });
}

CommitQueue::~CommitQueue() {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        stopping_ = true;
    }
    work_.notify_all();
    for (std::thread& thread : threads_) thread.join();
}

std::size_t CommitQueue::Waiting() {
    std::lock_guard<std::mutex> lock(mutex_);
    return pending_.size();
}

bool CommitQueue::MayLead() const {
    // Every writer busy, or too few posts for a batch beside the one being
    // written: the end of a batch looks again.
    return !pending_.empty() && writing_ < writers_ && (writing_ == 0 || pending_.size() >= parallelFrom_);
}

void CommitQueue::SubmitAsync(const PacketRecord& packet, Completion done) {
    bool lead = false;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        pending_.push_back(Waiter{&packet, std::move(done)});
        lead = MayLead();
    }
    if (lead) work_.notify_one();
}

PacketWrite CommitQueue::Submit(const PacketRecord& packet) {
    // Shared with the completion, which may still be setting it when the
    // caller has its answer and returns.
    auto answer = std::make_shared<std::promise<PacketWrite>>();
    std::future<PacketWrite> answered = answer->get_future();
    SubmitAsync(packet, [answer](PacketWrite write) { answer->set_value(std::move(write)); });
    return answered.get();
}

void CommitQueue::Run(const std::function<void()>& threadStart) {
    if (threadStart) {
        try {
            threadStart();
        } catch (...) {  // the thread runs as it is
        }
    }
    std::unique_lock<std::mutex> lock(mutex_);
    for (;;) {
        // Stopping, the posts still waiting are written all the same.
        work_.wait(lock, [this] { return MayLead() || (stopping_ && pending_.empty()); });
        if (!MayLead()) return;
        // Take the oldest waiters.
        ++writing_;
        const std::size_t count = std::min(maxBatch_, pending_.size());
        std::vector<Waiter> batch;
        batch.reserve(count);
        for (std::size_t i = 0; i < count; ++i) {
            batch.push_back(std::move(pending_.front()));
            pending_.pop_front();
        }
        // More than a batch waited, and another writer is free; or the last
        // posts taken while stopping, so that the other threads may end.
        const bool another = MayLead();
        const bool last = stopping_ && pending_.empty();
        lock.unlock();
        if (last)
            work_.notify_all();
        else if (another)
            work_.notify_one();
        WriteAndAnswer(std::move(batch));
        lock.lock();
    }
}

void CommitQueue::WriteAndAnswer(std::vector<Waiter> batch) {
    // Written in the order of their digests, so that servers sharing a
    // database take the packets' row locks in the same order.
    std::sort(batch.begin(), batch.end(), [](const Waiter& a, const Waiter& b) {
        return std::tie(a.packet->digest, a.packet->game) < std::tie(b.packet->digest, b.packet->game);
    });
    std::vector<const PacketRecord*> packets;
    packets.reserve(batch.size());
    for (const Waiter& waiter : batch) packets.push_back(waiter.packet);
    std::vector<PacketWrite> writes;
    std::exception_ptr failure;
    try {
        writes = writer_(packets);
        if (writes.size() != batch.size()) throw StoreError("the writer answered another number of packets");
    } catch (...) {
        failure = std::current_exception();
    }
    // The writer is free: another thread writes the next batch while this
    // one is published (with one writer, the boards' update no longer
    // holds up the next batch's statements).
    bool next = false;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        --writing_;
        next = MayLead();
    }
    if (next) work_.notify_one();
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
    for (std::size_t i = 0; i < batch.size(); ++i) {
        PacketWrite write;
        if (failure) {
            write.error = failure;
        } else {
            write = std::move(writes[i]);
        }
        try {
            batch[i].done(std::move(write));
        } catch (...) {  // one post's answer fails none of the others
        }
    }
}

}  // namespace hs::server
