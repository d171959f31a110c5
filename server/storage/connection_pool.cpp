/*
 * Lends out connections as leases whose destructor gives them back, to wait idle or be closed. The
 * open count covers idle, leased and still opening connections; it and the idle list change only
 * under the mutex. Leases point to the pool, so it must outlive them.
 */
#include "server/storage/connection_pool.h"

namespace hs::server {

ConnectionPool::ConnectionPool(Opener open, std::size_t capacity)
    : open_(std::move(open)), capacity_(capacity == 0 ? 1 : capacity) {}

ConnectionPool::Lease::Lease(ConnectionPool& pool, std::unique_ptr<SqlConnection> connection)
    : pool_(&pool), connection_(std::move(connection)) {}

// The moved-from lease is left with a null connection, so its destructor releases nothing.
ConnectionPool::Lease::Lease(Lease&& other) noexcept
    : pool_(other.pool_), connection_(std::move(other.connection_)), discard_(other.discard_) {}

ConnectionPool::Lease::~Lease() {
    if (connection_) pool_->Release(std::move(connection_), discard_);
}

ConnectionPool::Lease ConnectionPool::Acquire() {
    std::unique_lock<std::mutex> lock(mutex_);
    available_.wait(lock, [this] { return !idle_.empty() || open_count_ < capacity_; });
    if (!idle_.empty()) {
        auto connection = std::move(idle_.back());
        idle_.pop_back();
        return Lease(*this, std::move(connection));
    }
    // The slot is taken before unlocking: at capacity 1, a second caller waits during a slow open.
    ++open_count_;
    lock.unlock();
    try {
        return Lease(*this, open_());
    } catch (...) {
        lock.lock();
        --open_count_;
        available_.notify_one();
        throw;
    }
}

void ConnectionPool::Release(std::unique_ptr<SqlConnection> connection, bool discard) {
    std::lock_guard<std::mutex> lock(mutex_);
    if (discard) {
        connection.reset();
        --open_count_;
    } else {
        idle_.push_back(std::move(connection));
    }
    available_.notify_one();
}

}  // namespace hs::server
