// A connection to a SQLite database file: WAL journal, foreign keys on,
// synchronous=FULL (a commit is on disk before it returns), a busy timeout
// for other writers of the same file, and prepared statements kept for reuse.
// The log that its commits fill stays under `logLimitBytes`, checkpointed
// by a thread of its own and between the commits (sqlite_checkpointer.h),
// never inside one.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "server/storage/sql_connection.h"
#include "server/storage/sqlite/sqlite_checkpointer.h"

struct sqlite3;
struct sqlite3_stmt;

namespace hs::server {

class SqliteConnection final : public SqlConnection {
public:
    // How long a statement waits for another connection's lock.
    static constexpr int kBusyTimeoutMs = 10000;

    explicit SqliteConnection(const std::string& path,
                              std::int64_t logLimitBytes = SqliteCheckpointer::kDefaultLogLimitBytes);
    ~SqliteConnection() override;
    SqliteConnection(const SqliteConnection&) = delete;
    SqliteConnection& operator=(const SqliteConnection&) = delete;

    std::vector<SqlRow> Query(const std::string& sql, const std::vector<SqlValue>& params) override;
    void Stream(const std::string& sql, const std::vector<SqlValue>& params,
                const std::function<void(const SqlFields&)>& row) override;
    void Execute(const std::string& script) override;

private:
    sqlite3_stmt* Prepared(const std::string& sql);
    // Runs the statement with its parameters, each row to `row`.
    void Run(const std::string& sql, const std::vector<SqlValue>& params,
             const std::function<void(sqlite3_stmt*)>& row);
    [[noreturn]] void Fail(const std::string& what) const;

    std::unique_ptr<SqliteCheckpointer> checkpointer_;
    sqlite3* db_ = nullptr;
    std::unordered_map<std::string, sqlite3_stmt*> statements_;
};

// The store's placeholders $1..$n in SQLite's numbered form ?1..?n.
std::string SqliteParameters(const std::string& sql);

}  // namespace hs::server
