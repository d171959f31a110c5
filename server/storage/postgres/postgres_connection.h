// A libpq connection to a PostgreSQL server, from a postgresql:// URL.
// Statements go with their parameters apart from the SQL text; a connection
// that the server dropped is re-established before the next statement.
// Each statement text is prepared once per connection (server session). No
// wait for the server is longer than the timeout: a server that stops
// answering makes a StoreError, not a caller that hangs.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <unordered_map>
#include <vector>

#include "server/storage/sql_connection.h"

struct pg_conn;
struct pg_result;

namespace hs::server {

class PostgresConnection final : public SqlConnection {
public:
    explicit PostgresConnection(const std::string& url, std::int64_t timeoutMs = 30000);
    ~PostgresConnection() override;
    PostgresConnection(const PostgresConnection&) = delete;
    PostgresConnection& operator=(const PostgresConnection&) = delete;

    std::vector<SqlRow> Query(const std::string& sql, const std::vector<SqlValue>& params) override;
    // Rows as they come (libpq's single-row mode): the answer is never held
    // whole. A statement that lost its connection is not sent again.
    void Stream(const std::string& sql, const std::vector<SqlValue>& params,
                const std::function<void(const SqlFields&)>& row) override;
    void Execute(const std::string& script) override;

private:
    void Reconnect();
    bool Usable() const;
    bool AwaitAnswer();
    pg_result* Answer();
    template <typename Send>
    void Run(bool retryable, Send send, std::vector<SqlRow>* rows);
    const std::string* Prepared(const std::string& sql, int parameters);

    pg_conn* conn_ = nullptr;
    std::int64_t timeoutMs_;
    bool inTransaction_ = false;
    bool abandoned_ = false;  // a statement's answer did not come in time
    std::unordered_map<std::string, std::string> prepared_;  // SQL text: statement name
};

}  // namespace hs::server
