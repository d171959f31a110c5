#include "server/storage/sqlite/sqlite_checkpointer.h"

#include <sqlite3.h>

#include <algorithm>
#include <chrono>

#include "server/storage/sqlite/sqlite_connection.h"

namespace hs::server {

namespace {

// A frame of the log: its page and a header of 24 bytes; the file starts
// with a header of 32.
constexpr std::int64_t kFrameHeaderBytes = 24;
constexpr std::int64_t kFileHeaderBytes = 32;

}  // namespace

SqliteCheckpointer::SqliteCheckpointer(std::string path, std::int64_t logLimitBytes, int pageBytes)
    : path_(std::move(path)) {
    const std::int64_t frames =
        std::max<std::int64_t>((logLimitBytes - kFileHeaderBytes) / (pageBytes + kFrameHeaderBytes), 8);
    finishFrames_ = static_cast<int>(std::min<std::int64_t>(frames / 2, 1 << 30));
    waitFrames_ = static_cast<int>(std::min<std::int64_t>(frames * 3 / 4, 1 << 30));
    startFrames_ = std::min(kStartFrames, finishFrames_ / 2);
}

void SqliteCheckpointer::Committed(sqlite3* db, int frames) {
    if (frames < finishFrames_) {
        if (frames >= startFrames_) Request();
        return;
    }
    // No request to the thread from here on: a checkpoint of the thread
    // under way ends and leaves the rest to the writer. Meanwhile the
    // writer's checkpoint answers busy at once, and the next commit tries
    // again.
    //
    // A RESTART checkpoint copies the whole log (nothing is written
    // meanwhile) and starts it over once no reader still reads it. Below
    // the waiting point it waits for nothing: it copies what the readers
    // leave it, and starts the log over only if none is reading at that
    // moment. Past the waiting point it waits for them (a reader's query,
    // or one holding an old snapshot), as long as the busy timeout. Busy
    // or failed (a full disk), the log keeps what it holds, and the next
    // commit tries again.
    const bool wait = frames >= waitFrames_;
    if (!wait) sqlite3_busy_handler(db, nullptr, nullptr);
    int rc = SQLITE_BUSY;
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(SqliteConnection::kBusyTimeoutMs);
    for (;;) {
        rc = sqlite3_wal_checkpoint_v2(db, nullptr, SQLITE_CHECKPOINT_RESTART, nullptr, nullptr);
        if (rc != SQLITE_BUSY || !wait || std::chrono::steady_clock::now() >= until) break;
        // Busy at once while the thread's checkpoint runs, whatever the
        // busy handler: past the waiting point, the writer waits for it too.
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    if (!wait) sqlite3_busy_timeout(db, SqliteConnection::kBusyTimeoutMs);
    if (rc == SQLITE_OK) {
        std::lock_guard<std::mutex> lock(mutex_);
        ++writerRuns_;
    }
}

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

int SqliteCheckpointer::WriterRuns() {
    std::lock_guard<std::mutex> lock(mutex_);
    return writerRuns_;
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
