#include "server/storage/postgres/postgres_connection.h"

#include <libpq-fe.h>

#include <algorithm>
#include <chrono>
#include <exception>
#include <memory>

#include "server/storage/postgres/postgres_wire.h"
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
    const std::string message =
        "PostgreSQL: " + Trimmed(result ? PQresultErrorMessage(result) : PQerrorMessage(conn));
    // A deadlock (40P01) or a serialization failure (40001): the transaction
    // lost to another one and may be run again.
    const char* state = result ? PQresultErrorField(result, PG_DIAG_SQLSTATE) : nullptr;
    if (state && (std::string(state) == "40P01" || std::string(state) == "40001")) throw StoreConflict(message);
    throw StoreError(message);
}

// Whether the statement text starts or ends a transaction block.
bool Begins(const std::string& sql) { return sql.rfind("BEGIN", 0) == 0; }
bool Ends(const std::string& sql) { return sql == "COMMIT" || sql == "ROLLBACK"; }

}  // namespace

PostgresConnection::PostgresConnection(const std::string& url, std::int64_t timeoutMs)
    : timeoutMs_(std::max<std::int64_t>(timeoutMs, 1)) {
    conn_ = ConnectWithin(url, timeoutMs_);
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

bool PostgresConnection::Usable() const { return PQstatus(conn_) == CONNECTION_OK && !abandoned_; }

void PostgresConnection::Reconnect() {
    if (Usable()) return;
    // A connection whose answer never came is given up: PQreset closes it
    // (the server ends its transaction when it sees that) and connects anew.
    PQreset(conn_);
    prepared_.clear();  // the statements went with the old session
    if (PQstatus(conn_) != CONNECTION_OK) {
        throw StoreError("PostgreSQL: cannot reconnect: " + Trimmed(PQerrorMessage(conn_)));
    }
    abandoned_ = false;
    PQsetNoticeProcessor(conn_, IgnoreNotice, nullptr);
    PQsetClientEncoding(conn_, "UTF8");
}

// Waits until the next result of the statement sent can be taken without
// blocking; false when the server sent nothing within the timeout (a broken
// connection's error shows in the result).
bool PostgresConnection::AwaitAnswer() {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs_);
    return hs::server::AwaitAnswer(conn_, deadline) != AnswerWait::TimedOut;
}

// The answer to the statement sent: its first error, else its last result.
PGresult* PostgresConnection::Answer() {
    Result kept;
    for (;;) {
        if (!AwaitAnswer()) {
            abandoned_ = true;
            throw StoreError("PostgreSQL: no answer within " + std::to_string(timeoutMs_) + " ms");
        }
        PGresult* next = PQgetResult(conn_);
        if (!next) break;
        const bool keptFailed = kept && PQresultStatus(kept.get()) != PGRES_COMMAND_OK &&
                                PQresultStatus(kept.get()) != PGRES_TUPLES_OK;
        if (keptFailed) {
            PQclear(next);
        } else {
            kept.reset(next);
        }
        if (PQstatus(conn_) == CONNECTION_BAD) break;
    }
    return kept.release();
}

// A statement outside a transaction (a read, or BEGIN) that found the
// connection dropped, e.g. by a restart of the server, is sent once more on
// a new connection. Within a transaction the work so far went with the
// connection, and a COMMIT's fate is unknown: those fail.
template <typename Send>
void PostgresConnection::Run(bool retryable, Send send, std::vector<SqlRow>* rows) {
    if (retryable) Reconnect();
    if (!Usable()) throw StoreError("PostgreSQL: the connection was lost");
    Result result(send() ? Answer() : nullptr);
    if (retryable && PQstatus(conn_) == CONNECTION_BAD) {
        Reconnect();
        result.reset(send() ? Answer() : nullptr);
    }
    Check(result.get(), conn_);
    if (rows) *rows = RowsOf(result.get());
}

namespace {

// The parameters as libpq takes them: texts, null pointers for NULL.
struct ParameterTexts {
    explicit ParameterTexts(const std::vector<SqlValue>& params) : texts(params.size()), values(params.size()) {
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
    }
    int Count() const { return static_cast<int>(values.size()); }

    std::vector<std::string> texts;
    std::vector<const char*> values;
};

// The one row of a result in single-row mode, read in place.
class SingleRowFields final : public SqlFields {
public:
    explicit SingleRowFields(PGresult* result) : result_(result) {}
    std::string_view Text(std::size_t column) const override {
        const int c = static_cast<int>(column);
        if (c >= PQnfields(result_) || PQgetisnull(result_, 0, c)) return {};
        return std::string_view(PQgetvalue(result_, 0, c), static_cast<std::size_t>(PQgetlength(result_, 0, c)));
    }

private:
    PGresult* result_;
};

}  // namespace

std::vector<SqlRow> PostgresConnection::Query(const std::string& sql,
                                              const std::vector<SqlValue>& params) {
    const ParameterTexts values(params);
    std::vector<SqlRow> rows;
    Run(!inTransaction_, [&] {
        const std::string* name = Prepared(sql, values.Count());
        return name && PQsendQueryPrepared(conn_, name->c_str(), values.Count(), values.values.data(), nullptr,
                                           nullptr, 0) == 1;
    }, &rows);
    return rows;
}

void PostgresConnection::Stream(const std::string& sql, const std::vector<SqlValue>& params,
                                const std::function<void(const SqlFields&)>& row) {
    const ParameterTexts values(params);
    if (!inTransaction_) Reconnect();
    if (!Usable()) throw StoreError("PostgreSQL: the connection was lost");
    const std::string* name = Prepared(sql, values.Count());
    if (!name || PQsendQueryPrepared(conn_, name->c_str(), values.Count(), values.values.data(), nullptr, nullptr,
                                     0) != 1) {
        throw StoreError("PostgreSQL: " + Trimmed(PQerrorMessage(conn_)));
    }
    PQsetSingleRowMode(conn_);
    // Every result is taken, also after a failure, so that the connection
    // is ready for the next statement.
    std::exception_ptr failed;
    Result error;
    for (;;) {
        // The socket is read only when the rows read so far are used up:
        // reading it for each row moves libpq's whole input buffer each time.
        if (PQisBusy(conn_) && !AwaitAnswer()) {
            abandoned_ = true;
            throw StoreError("PostgreSQL: no answer within " + std::to_string(timeoutMs_) + " ms");
        }
        Result next(PQgetResult(conn_));
        if (!next) break;
        const ExecStatusType status = PQresultStatus(next.get());
        if (status == PGRES_SINGLE_TUPLE) {
            if (!failed && !error) {
                try {
                    row(SingleRowFields(next.get()));
                } catch (...) {
                    failed = std::current_exception();
                }
            }
        } else if (status != PGRES_TUPLES_OK && !error) {
            error = std::move(next);
        }
        if (PQstatus(conn_) == CONNECTION_BAD) break;
    }
    if (failed) std::rethrow_exception(failed);
    if (error) Check(error.get(), conn_);
    if (PQstatus(conn_) == CONNECTION_BAD) throw StoreError("PostgreSQL: the connection was lost");
}

// The name of the connection's prepared statement of this text, prepared
// now when it is new (parsed and planned once, not on every call); null when
// the connection failed on the way, which the caller's result then shows.
const std::string* PostgresConnection::Prepared(const std::string& sql, int parameters) {
    if (auto found = prepared_.find(sql); found != prepared_.end()) return &found->second;
    const std::string name = "hs" + std::to_string(prepared_.size() + 1);
    if (PQsendPrepare(conn_, name.c_str(), sql.c_str(), parameters, nullptr) != 1) return nullptr;
    Result result(Answer());
    if (PQstatus(conn_) == CONNECTION_BAD) return nullptr;
    Check(result.get(), conn_);
    return &prepared_.emplace(sql, name).first->second;
}

void PostgresConnection::Execute(const std::string& script) {
    if (Ends(script)) {
        const bool wasInTransaction = inTransaction_;
        inTransaction_ = false;
        // A rollback on a lost connection has nothing left to undo.
        if (script == "ROLLBACK" && !Usable()) return;
        if (!wasInTransaction && script == "COMMIT") {
            throw StoreError("PostgreSQL: COMMIT outside a transaction");
        }
        Run(false, [&] { return PQsendQuery(conn_, script.c_str()) == 1; }, nullptr);
        return;
    }
    Run(!inTransaction_, [&] { return PQsendQuery(conn_, script.c_str()) == 1; }, nullptr);
    if (Begins(script)) inTransaction_ = true;
}

}  // namespace hs::server
