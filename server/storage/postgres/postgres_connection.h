// A libpq connection to a PostgreSQL server, from a postgresql:// URL.
// Statements go with their parameters apart from the SQL text; a connection
// that the server dropped is re-established before the next statement.
#pragma once

#include <string>
#include <vector>

#include "server/storage/sql_connection.h"

struct pg_conn;

namespace hs::server {

class PostgresConnection final : public SqlConnection {
public:
    explicit PostgresConnection(const std::string& url);
    ~PostgresConnection() override;
    PostgresConnection(const PostgresConnection&) = delete;
    PostgresConnection& operator=(const PostgresConnection&) = delete;

    std::vector<SqlRow> Query(const std::string& sql, const std::vector<SqlValue>& params) override;
    void Execute(const std::string& script) override;

private:
    void Reconnect();
    template <typename Send>
    void Run(bool retryable, Send send, std::vector<SqlRow>* rows);

    pg_conn* conn_ = nullptr;
    bool inTransaction_ = false;
};

}  // namespace hs::server
