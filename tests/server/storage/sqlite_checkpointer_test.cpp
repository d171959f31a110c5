// The log that a SQLite connection's commits fill reaches the database file
// by the connection's own checkpointer (in place of the checkpoint inside a
// commit): the file takes the rows while the writer stays open, and the log
// starts over instead of growing with every commit.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <thread>
#include <vector>

#include "server/storage/sqlite/sqlite_connection.h"

namespace hs::server {
namespace {

namespace fs = std::filesystem;

TEST(SqliteCheckpointer, TheLogReachesTheFileWhileTheWriterStaysOpen) {
    const fs::path folder = fs::temp_directory_path() / ("hscore-checkpoint-" + std::to_string(::getpid()));
    fs::remove_all(folder);
    fs::create_directories(folder);
    const std::string file = (folder / "db.sqlite3").string();
    {
        SqliteConnection db(file);
        db.Execute("CREATE TABLE rows (id INTEGER PRIMARY KEY, body TEXT NOT NULL)");
        const std::string body(2000, 'x');
        // About 12 MB in 30 commits: each log page of 4 KiB, the log's
        // checkpoint due after about 4 MB.
        for (int commit = 0; commit < 30; ++commit) {
            db.Execute("BEGIN IMMEDIATE");
            for (int i = 0; i < 200; ++i) db.Query("INSERT INTO rows (body) VALUES ($1)", {SqlValue::Text(body)});
            db.Execute("COMMIT");
        }
        // The checkpoints run on their own thread: wait for the file (at most 30 s).
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (fs::file_size(file) < 8'000'000 && std::chrono::steady_clock::now() < deadline) {
            db.Execute("BEGIN IMMEDIATE; INSERT INTO rows (body) VALUES ('more'); COMMIT");
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        EXPECT_GE(fs::file_size(file), 8'000'000u) << "the rows stayed in the log";
        // Checkpointed, the log starts over from its beginning: a round of
        // 2 MB more, once no checkpoint is under way as it starts, leaves
        // the log's file as large as it was (at most 20 rounds).
        bool startedOver = false;
        for (int round = 0; round < 20 && !startedOver; ++round) {
            std::this_thread::sleep_for(std::chrono::milliseconds(50 * round));
            const auto log = fs::file_size(file + "-wal");
            for (int commit = 0; commit < 5; ++commit) {
                db.Execute("BEGIN IMMEDIATE");
                for (int i = 0; i < 200; ++i) db.Query("INSERT INTO rows (body) VALUES ($1)", {SqlValue::Text(body)});
                db.Execute("COMMIT");
            }
            startedOver = fs::file_size(file + "-wal") == log;
        }
        EXPECT_TRUE(startedOver) << "the log grew with every commit";
    }
    {
        SqliteConnection again(file);  // everything kept
        EXPECT_GE(std::stoi(again.Query("SELECT COUNT(*) FROM rows WHERE body <> 'more'", {}).at(0).at(0).value_or("0")),
                  7000);
    }
    fs::remove_all(folder);
}

// A writer that commits without a pause, readers reading all the while: the
// log never grows past its limit, and every row is kept. (With the thread's
// checkpoints alone, the log grew to some 160 MB here.)
TEST(SqliteCheckpointer, TheLogStaysUnderItsLimitWhileTheWriterNeverPauses) {
    const fs::path folder = fs::temp_directory_path() / ("hscore-log-limit-" + std::to_string(::getpid()));
    fs::remove_all(folder);
    fs::create_directories(folder);
    const std::string file = (folder / "db.sqlite3").string();
    constexpr std::int64_t kLimit = 2 << 20;
    constexpr int kCommits = 600;
    std::uintmax_t largest = 0;
    {
        SqliteConnection db(file, kLimit);
        db.Execute("CREATE TABLE rows (id INTEGER PRIMARY KEY, body TEXT NOT NULL)");
        db.Execute("CREATE INDEX rows_body ON rows (body)");
        std::atomic<bool> done{false};
        std::vector<std::thread> readers;
        for (int r = 0; r < 2; ++r) {
            readers.emplace_back([&] {
                SqliteConnection reader(file, kLimit);
                for (std::int64_t id = 1; !done; id += 7) {
                    reader.Query("SELECT body FROM rows WHERE id = $1", {SqlValue::Int(id % 20000)});
                    std::this_thread::sleep_for(std::chrono::microseconds(200));
                }
            });
        }
        // About 100 KB of pages a commit, 60 MB in all: thirty times the limit.
        for (int commit = 0; commit < kCommits; ++commit) {
            db.Execute("BEGIN IMMEDIATE");
            for (int i = 0; i < 40; ++i) {
                db.Query("INSERT INTO rows (body) VALUES ($1)",
                         {SqlValue::Text(std::to_string(commit * 40 + i) + std::string(1000, 'x'))});
            }
            db.Execute("COMMIT");
            largest = std::max(largest, fs::file_size(file + "-wal"));
        }
        done = true;
        for (std::thread& reader : readers) reader.join();
    }
    EXPECT_LE(largest, static_cast<std::uintmax_t>(kLimit));
    SqliteConnection again(file);
    EXPECT_EQ(again.Query("SELECT COUNT(*) FROM rows", {}).at(0).at(0).value_or("0"), std::to_string(kCommits * 40));
    fs::remove_all(folder);
}

}  // namespace
}  // namespace hs::server
