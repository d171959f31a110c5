// Keeps a SQLite database's write-ahead log under a size, without holding up
// the commits that fill it. Two parts:
//   - a thread of its own, on a connection of its own, copies the log into
//     the database file (passive checkpoints, which never wait for a reader
//     or the writer), so that the copy and its flush run beside the
//     writer's commits instead of inside one (SQLite's automatic checkpoint
//     runs inside the COMMIT that fills the log, and held up every post of
//     that batch);
//   - the writer itself, once the log is half its limit, copies what that
//     thread left, between two of its commits, and starts the log over. A
//     passive checkpoint only copies the log as far as it reached when the
//     checkpoint began, and the log starts over only once all of it is
//     copied: with a writer that commits every few milliseconds, the
//     thread's checkpoints alone never reached the end, and the log grew
//     without bound. Run by the writer, nothing is written meanwhile, so the
//     copy reaches the end (a few batches' pages, the thread having copied
//     the rest).
// The log starts over only while no reader reads it: from half the limit the
// writer tries after each commit without waiting; past three quarters it
// waits for the readers (and the thread's checkpoint under way), within its
// busy timeout. A reader that reads for long holds the log, and past three
// quarters the writer, until it is done. SQLite's own rules keep the log and
// the file consistent, whatever thread checkpoints.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>

struct sqlite3;

namespace hs::server {

class SqliteCheckpointer {
public:
    // The log's limit unless the server's configuration sets one.
    static constexpr std::int64_t kDefaultLogLimitBytes = std::int64_t{64} << 20;
    // The log's size, in frames, from which a commit asks the thread for a
    // checkpoint (SQLite's own default for its automatic one), or less when
    // the limit is small.
    static constexpr int kStartFrames = 1000;

    // `logLimitBytes`: the most that the log file should hold; `pageBytes`:
    // the database's page size (a frame of the log is a page and a header).
    SqliteCheckpointer(std::string path, std::int64_t logLimitBytes, int pageBytes);
    ~SqliteCheckpointer();  // stops the thread; a checkpoint under way ends first
    SqliteCheckpointer(const SqliteCheckpointer&) = delete;
    SqliteCheckpointer& operator=(const SqliteCheckpointer&) = delete;

    // After each commit of the writer `db`, the log holding `frames` frames:
    // asks the thread for a checkpoint, or checkpoints on `db` itself (see
    // above). Called by SQLite's hook, the write lock released.
    void Committed(sqlite3* db, int frames);

    // Asks the thread for a checkpoint soon; returns at once.
    void Request();

    // How many checkpoints the thread ran, and the writer (for tests).
    int Runs();
    int WriterRuns();

private:
    void Loop();

    std::string path_;
    int startFrames_;   // the thread's checkpoints from here
    int finishFrames_;  // the writer's own passive checkpoint from here
    int waitFrames_;    // the writer's checkpoint that waits for the readers from here
    std::mutex mutex_;
    std::condition_variable wake_;
    bool requested_ = false;
    bool stopping_ = false;
    int runs_ = 0;
    int writerRuns_ = 0;
    std::thread thread_;  // started by the first request
};

}  // namespace hs::server
