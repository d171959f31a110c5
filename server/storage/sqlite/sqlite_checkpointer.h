// Checkpoints a SQLite database's write-ahead log on a thread and connection
// of its own, so that the commit which fills the log does not also copy it
// into the database file and flush that (SQLite's automatic checkpoint runs
// inside the COMMIT of the connection that wrote, and so held up every post
// of that batch). Passive checkpoints: they never wait for a reader or the
// writer, and copy what no reader still needs; SQLite's own rules keep the
// log and the file consistent, whatever thread runs them.
#pragma once

#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>

struct sqlite3;

namespace hs::server {

class SqliteCheckpointer {
public:
    // The log's size, in pages, from which a commit asks for a checkpoint
    // (SQLite's own default for its automatic one).
    static constexpr int kPages = 1000;

    explicit SqliteCheckpointer(std::string path);
    ~SqliteCheckpointer();  // stops the thread; a checkpoint under way ends first
    SqliteCheckpointer(const SqliteCheckpointer&) = delete;
    SqliteCheckpointer& operator=(const SqliteCheckpointer&) = delete;

    // Asks for a checkpoint soon; returns at once.
    void Request();

    // How many checkpoints ran (for tests).
    int Runs();

private:
    void Loop();

    std::string path_;
    std::mutex mutex_;
    std::condition_variable wake_;
    bool requested_ = false;
    bool stopping_ = false;
    int runs_ = 0;
    std::thread thread_;  // started by the first request
};

}  // namespace hs::server
