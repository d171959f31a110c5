#include "server/storage/sqlite/sqlite_checkpointer.h"

#include <sqlite3.h>

namespace hs::server {

SqliteCheckpointer::SqliteCheckpointer(std::string path) : path_(std::move(path)) {}

SqliteCheckpointer::~SqliteCheckpointer() {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        stopping_ = true;
    }
    wake_.notify_all();
    if (thread_.joinable()) thread_.join();
}

void SqliteCheckpointer::Request() {
    std::lock_guard<std::mutex> lock(mutex_);
    if (stopping_) return;
    requested_ = true;
    if (!thread_.joinable()) thread_ = std::thread([this] { Loop(); });
    wake_.notify_all();
}

int SqliteCheckpointer::Runs() {
    std::lock_guard<std::mutex> lock(mutex_);
    return runs_;
}

void SqliteCheckpointer::Loop() {
    sqlite3* db = nullptr;
    // A connection that cannot open leaves the log to grow until it can:
    // the next request tries again.
    std::unique_lock<std::mutex> lock(mutex_);
    for (;;) {
        wake_.wait(lock, [&] { return requested_ || stopping_; });
        if (stopping_) break;
        requested_ = false;
        lock.unlock();
        // A new connection knows the log only once it has read the file's
        // journal mode (until then a checkpoint does nothing).
        if (!db && (sqlite3_open_v2(path_.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX, nullptr) !=
                        SQLITE_OK ||
                    sqlite3_exec(db, "PRAGMA journal_mode=WAL", nullptr, nullptr, nullptr) != SQLITE_OK)) {
            sqlite3_close(db);
            db = nullptr;
        }
        // A busy or failed checkpoint (a full disk) changes nothing: the
        // log keeps what it holds, and the next commit asks again.
        if (db) sqlite3_wal_checkpoint_v2(db, nullptr, SQLITE_CHECKPOINT_PASSIVE, nullptr, nullptr);
        lock.lock();
        ++runs_;
    }
    lock.unlock();
    sqlite3_close(db);
}

}  // namespace hs::server
