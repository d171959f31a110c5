#include "server/storage/sqlite/sqlite_connection.h"

#include <sqlite3.h>

#include <cctype>
#include <chrono>
#include <thread>

#include "server/storage/score_store.h"
#include "server/storage/sqlite/sqlite_checkpointer.h"

namespace hs::server {

std::string SqliteParameters(const std::string& sql) {
    std::string out = sql;
    for (std::size_t i = 0; i + 1 < out.size(); ++i) {
        if (out[i] == '$' && std::isdigit(static_cast<unsigned char>(out[i + 1]))) out[i] = '?';
    }
    return out;
}

namespace {

// Called after each commit of the connection with the log's size, in
// frames: in place of SQLite's automatic checkpoint.
int OnLogWritten(void* checkpointer, sqlite3* db, const char*, int frames) {
    static_cast<SqliteCheckpointer*>(checkpointer)->Committed(db, frames);
    return SQLITE_OK;
}

}  // namespace

SqliteConnection::SqliteConnection(const std::string& path, std::int64_t logLimitBytes) {
    // Before SQLite's first use in the process: without its count of the
    // memory in use, which every allocation of every connection updated
    // under one mutex of the whole process (the posts' threads, the readers
    // and the writer waited there for one another).
    static const int unused = sqlite3_config(SQLITE_CONFIG_MEMSTATUS, 0);
    (void)unused;
    const int flags = SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX;
    if (sqlite3_open_v2(path.c_str(), &db_, flags, nullptr) != SQLITE_OK) {
        const std::string message = db_ ? sqlite3_errmsg(db_) : "out of memory";
        sqlite3_close(db_);
        db_ = nullptr;
        throw StoreError("cannot open the SQLite database " + path + ": " + message);
    }
    sqlite3_extended_result_codes(db_, 1);
    sqlite3_busy_timeout(db_, kBusyTimeoutMs);
    try {
        // Switching a new file to WAL takes a lock that SQLite does not wait
        // for: another server opening the same file at the same moment makes
        // it busy, so try again for as long as the busy timeout.
        for (int attempt = 0;; ++attempt) {
            try {
                Execute("PRAGMA journal_mode=WAL");
                break;
            } catch (const StoreError&) {
                if ((sqlite3_errcode(db_) & 0xFF) != SQLITE_BUSY || attempt >= 1000) throw;
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
            }
        }
        // The statement journal of a multi-row INSERT (what undoes that
        // statement alone when it fails inside its transaction) in memory:
        // the writer's statements outgrow its 64 KiB in memory, and a file
        // was made, written and deleted for nearly every batch. Temporary
        // tables and sorts go there too. The log stays what makes a commit
        // durable.
        Execute("PRAGMA synchronous=FULL; PRAGMA foreign_keys=ON; PRAGMA temp_store=MEMORY");
        auto mode = Query("PRAGMA journal_mode", {});
        if (mode.empty() || !mode[0][0] || *mode[0][0] != "wal") {
            throw StoreError("the SQLite database " + path + " does not take the WAL journal");
        }
        // A log that grew past the limit (before it was set, or behind a
        // reader) is cut back to it when it starts over.
        Execute("PRAGMA journal_size_limit=" + std::to_string(logLimitBytes));
        auto page = Query("PRAGMA page_size", {});
        const int pageBytes = page.empty() || !page[0][0] ? 4096 : std::stoi(*page[0][0]);
        checkpointer_ = std::make_unique<SqliteCheckpointer>(path, logLimitBytes, pageBytes);
        sqlite3_wal_hook(db_, OnLogWritten, checkpointer_.get());
    } catch (...) {
        sqlite3_close(db_);
        db_ = nullptr;
        throw;
    }
}

SqliteConnection::~SqliteConnection() {
    checkpointer_.reset();  // before the close, which checkpoints when it is the last connection
    for (auto& entry : statements_) sqlite3_finalize(entry.second);
    sqlite3_close(db_);
}

void SqliteConnection::Fail(const std::string& what) const {
    throw StoreError("SQLite: " + what + ": " + sqlite3_errmsg(db_));
}

sqlite3_stmt* SqliteConnection::Prepared(const std::string& sql) {
    auto found = statements_.find(sql);
    if (found != statements_.end()) return found->second;
    sqlite3_stmt* statement = nullptr;
    const std::string text = SqliteParameters(sql);
    // Kept for the connection's life: PERSISTENT tells SQLite so, that it
    // may place the statement outside its short-lived memory.
    if (sqlite3_prepare_v3(db_, text.c_str(), static_cast<int>(text.size()), SQLITE_PREPARE_PERSISTENT,
                           &statement, nullptr) != SQLITE_OK) {
        Fail("cannot prepare a statement");
    }
    statements_.emplace(sql, statement);
    return statement;
}

void SqliteConnection::Run(const std::string& sql, const std::vector<SqlValue>& params,
                           const std::function<void(sqlite3_stmt*)>& row) {
    sqlite3_stmt* statement = Prepared(sql);
    sqlite3_reset(statement);
    sqlite3_clear_bindings(statement);
    struct Unbind {  // however the run ends, the statement keeps no pointer into `params`
        sqlite3_stmt* statement;
        ~Unbind() {
            sqlite3_reset(statement);
            sqlite3_clear_bindings(statement);
        }
    } unbind{statement};
    if (static_cast<int>(params.size()) != sqlite3_bind_parameter_count(statement)) {
        throw StoreError("SQLite: a statement got the wrong number of parameters");
    }
    for (std::size_t i = 0; i < params.size(); ++i) {
        const int index = static_cast<int>(i) + 1;
        const SqlValue& value = params[i];
        int rc = SQLITE_OK;
        switch (value.kind) {
        case SqlValue::Kind::Null: rc = sqlite3_bind_null(statement, index); break;
        case SqlValue::Kind::Int: rc = sqlite3_bind_int64(statement, index, value.integer); break;
        case SqlValue::Kind::Text:
            // `params` outlives the statement's run: its bindings are
            // cleared before Run returns.
            rc = sqlite3_bind_text(statement, index, value.text.data(),
                                   static_cast<int>(value.text.size()), SQLITE_STATIC);
            break;
        }
        if (rc != SQLITE_OK) Fail("cannot bind a parameter");
    }
    for (;;) {
        const int rc = sqlite3_step(statement);
        if (rc == SQLITE_DONE) break;
        if (rc != SQLITE_ROW) throw StoreError(std::string("SQLite: ") + sqlite3_errmsg(db_));
        row(statement);
    }
}

std::vector<SqlRow> SqliteConnection::Query(const std::string& sql,
                                            const std::vector<SqlValue>& params) {
    std::vector<SqlRow> rows;
    Run(sql, params, [&rows](sqlite3_stmt* statement) {
        const int columns = sqlite3_column_count(statement);
        SqlRow row(static_cast<std::size_t>(columns));
        for (int c = 0; c < columns; ++c) {
            if (sqlite3_column_type(statement, c) == SQLITE_NULL) continue;
            const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(statement, c));
            row[static_cast<std::size_t>(c)] =
                std::string(text, static_cast<std::size_t>(sqlite3_column_bytes(statement, c)));
        }
        rows.push_back(std::move(row));
    });
    return rows;
}

namespace {

// The current row of a statement, read in place.
class StatementFields final : public SqlFields {
public:
    explicit StatementFields(sqlite3_stmt* statement) : statement_(statement) {}
    std::string_view Text(std::size_t column) const override {
        const int c = static_cast<int>(column);
        const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(statement_, c));
        return text ? std::string_view(text, static_cast<std::size_t>(sqlite3_column_bytes(statement_, c)))
                    : std::string_view();
    }
    std::int64_t Int(std::size_t column) const override {
        const int c = static_cast<int>(column);
        return sqlite3_column_type(statement_, c) == SQLITE_INTEGER ? sqlite3_column_int64(statement_, c)
                                                                      : SqlFields::Int(column);
    }

private:
    sqlite3_stmt* statement_;
};

}  // namespace

void SqliteConnection::Stream(const std::string& sql, const std::vector<SqlValue>& params,
                              const std::function<void(const SqlFields&)>& row) {
    Run(sql, params, [&row](sqlite3_stmt* statement) { row(StatementFields(statement)); });
}

void SqliteConnection::Execute(const std::string& script) {
    char* message = nullptr;
    if (sqlite3_exec(db_, script.c_str(), nullptr, nullptr, &message) != SQLITE_OK) {
        const std::string text = message ? message : sqlite3_errmsg(db_);
        sqlite3_free(message);
        throw StoreError("SQLite: " + text);
    }
}

}  // namespace hs::server
