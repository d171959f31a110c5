#include "server/storage/postgres/postgres_connection.h"

#include <libpq-fe.h>

#include <memory>

#include "server/storage/score_store.h"

namespace hs::server {

namespace {

// libpq's messages end with a line break.
std::string Trimmed(const char* message) {
    std::string text = message ? message : "";
    while (!text.empty() && (text.back() == '\n' || text.back() == ' ')) text.pop_back();
    return text;
}

void IgnoreNotice(void*, const char*) {}

struct ResultDeleter {
    void operator()(PGresult* result) const { PQclear(result); }
};
using Result = std::unique_ptr<PGresult, ResultDeleter>;

std::vector<SqlRow> RowsOf(PGresult* result) {
    std::vector<SqlRow> rows;
    const int count = PQntuples(result);
    const int columns = PQnfields(result);
    rows.reserve(static_cast<std::size_t>(count));
    for (int r = 0; r < count; ++r) {
        SqlRow row(static_cast<std::size_t>(columns));
        for (int c = 0; c < columns; ++c) {
            if (PQgetisnull(result, r, c)) continue;
            row[static_cast<std::size_t>(c)] =
                std::string(PQgetvalue(result, r, c), static_cast<std::size_t>(PQgetlength(result, r, c)));
        }
        rows.push_back(std::move(row));
    }
    return rows;
}

void Check(PGresult* result, pg_conn* conn) {
    const ExecStatusType status = result ? PQresultStatus(result) : PGRES_FATAL_ERROR;
    if (status == PGRES_COMMAND_OK || status == PGRES_TUPLES_OK) return;
    throw StoreError("PostgreSQL: " +
                     Trimmed(result ? PQresultErrorMessage(result) : PQerrorMessage(conn)));
}

// Whether the statement text starts or ends a transaction block.
bool Begins(const std::string& sql) { return sql.rfind("BEGIN", 0) == 0; }
bool Ends(const std::string& sql) { return sql == "COMMIT" || sql == "ROLLBACK"; }

}  // namespace

PostgresConnection::PostgresConnection(const std::string& url) {
    conn_ = PQconnectdb(url.c_str());
    if (!conn_ || PQstatus(conn_) != CONNECTION_OK) {
        // The message names host and port, never the URL's password.
        const std::string message = conn_ ? Trimmed(PQerrorMessage(conn_)) : "out of memory";
        PQfinish(conn_);
        conn_ = nullptr;
        throw StoreError("cannot connect to PostgreSQL: " + message);
    }
    PQsetNoticeProcessor(conn_, IgnoreNotice, nullptr);
    if (PQsetClientEncoding(conn_, "UTF8") != 0) {
        PQfinish(conn_);
        conn_ = nullptr;
        throw StoreError("PostgreSQL: the connection does not take UTF-8");
    }
}

PostgresConnection::~PostgresConnection() { PQfinish(conn_); }

void PostgresConnection::Reconnect() {
    if (PQstatus(conn_) == CONNECTION_OK) return;
    PQreset(conn_);
    if (PQstatus(conn_) != CONNECTION_OK) {
        throw StoreError("PostgreSQL: cannot reconnect: " + Trimmed(PQerrorMessage(conn_)));
    }
    PQsetNoticeProcessor(conn_, IgnoreNotice, nullptr);
    PQsetClientEncoding(conn_, "UTF8");
}

// A statement outside a transaction (a read, or BEGIN) that found the
// connection dropped, e.g. by a restart of the server, is sent once more on
// a new connection. Within a transaction the work so far went with the
// connection, and a COMMIT's fate is unknown: those fail.
template <typename Send>
void PostgresConnection::Run(bool retryable, Send send, std::vector<SqlRow>* rows) {
    if (retryable) Reconnect();
    if (PQstatus(conn_) != CONNECTION_OK) throw StoreError("PostgreSQL: the connection was lost");
    Result result(send());
    if (retryable && PQstatus(conn_) == CONNECTION_BAD) {
        Reconnect();
        result.reset(send());
    }
    Check(result.get(), conn_);
    if (rows) *rows = RowsOf(result.get());
}

std::vector<SqlRow> PostgresConnection::Query(const std::string& sql,
                                              const std::vector<SqlValue>& params) {
    std::vector<std::string> texts(params.size());
    std::vector<const char*> values(params.size(), nullptr);
    for (std::size_t i = 0; i < params.size(); ++i) {
        switch (params[i].kind) {
        case SqlValue::Kind::Null: break;
        case SqlValue::Kind::Int: texts[i] = std::to_string(params[i].integer); values[i] = texts[i].c_str(); break;
        case SqlValue::Kind::Text:
            if (params[i].text.find('\0') != std::string::npos) {
                throw StoreError("PostgreSQL: a text holds a NUL character");
            }
            values[i] = params[i].text.c_str();
            break;
        }
    }
    std::vector<SqlRow> rows;
    Run(!inTransaction_, [&] {
        return PQexecParams(conn_, sql.c_str(), static_cast<int>(params.size()), nullptr,
                            values.data(), nullptr, nullptr, 0);
    }, &rows);
    return rows;
}

void PostgresConnection::Execute(const std::string& script) {
    if (Ends(script)) {
        const bool wasInTransaction = inTransaction_;
        inTransaction_ = false;
        // A rollback on a lost connection has nothing left to undo.
        if (script == "ROLLBACK" && PQstatus(conn_) != CONNECTION_OK) return;
        if (!wasInTransaction && script == "COMMIT") {
            throw StoreError("PostgreSQL: COMMIT outside a transaction");
        }
        Run(false, [&] { return PQexec(conn_, script.c_str()); }, nullptr);
        return;
    }
    Run(!inTransaction_, [&] { return PQexec(conn_, script.c_str()); }, nullptr);
    if (Begins(script)) inTransaction_ = true;
}

}  // namespace hs::server
