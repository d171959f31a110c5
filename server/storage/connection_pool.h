// A small pool of database connections for the readers: at most `capacity`
// open at once, opened on demand, a caller waits while all are in use. A
// connection that failed is dropped rather than handed out again.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

#include "server/storage/sql_connection.h"

namespace hs::server {

class ConnectionPool {
public:
    using Opener = std::function<std::unique_ptr<SqlConnection>()>;

    ConnectionPool(Opener open, std::size_t capacity);

    class Lease {
    public:
        Lease(ConnectionPool& pool, std::unique_ptr<SqlConnection> connection);
        ~Lease();
        Lease(Lease&& other) noexcept;
        Lease(const Lease&) = delete;
        Lease& operator=(const Lease&) = delete;
        Lease& operator=(Lease&&) = delete;

        SqlConnection& operator*() { return *connection_; }
        SqlConnection* operator->() { return connection_.get(); }
        // The connection goes back closed: the next lease opens a new one.
        void Discard() { discard_ = true; }

    private:
        ConnectionPool* pool_;
        std::unique_ptr<SqlConnection> connection_;
        bool discard_ = false;
    };

    Lease Acquire();

private:
    void Release(std::unique_ptr<SqlConnection> connection, bool discard);

    Opener open_;
    std::size_t capacity_;
    std::mutex mutex_;
    std::condition_variable available_;
    std::vector<std::unique_ptr<SqlConnection>> idle_;
    std::size_t open_count_ = 0;
};

}  // namespace hs::server
