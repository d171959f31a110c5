// The anchor of the store's cost in the server benchmark: the rows that the
// server's writer keeps for a post (its packet, its machine, its names, its
// results), inserted straight into the database with the engine's own
// client library, BATCH posts a transaction, as bare as the same work can
// be: SQLite in WAL mode with synchronous=FULL and foreign keys (its own
// automatic checkpoint), one prepared statement a row; or PostgreSQL over
// libpq, one connection, each table's rows of a transaction in one
// statement (a round trip each). The database must have the
// server's schema (a server started on it once). The packets are the series
// C of bench_packets.h, made before each transaction's timing. Prints the
// posts a second of the transactions' time and the CPU time a post (this
// process, and the PostgreSQL backend's).
//
//   hscore_bare_insert CONFIG GAME BODY_FILE DATABASE COUNT BATCH
#include <libpq-fe.h>
#include <sqlite3.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <fstream>
#include <iostream>
#include <iterator>
#include <map>
#include <memory>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include <unistd.h>

#include "bench/server/bench_packets.h"

using namespace hs;

namespace {

// A statement's parameter: text, or a number (given as text to libpq).
struct Param {
    // Tells which of the two fields below counts: value when true, text when false. Run reads the
    // other one in neither engine.
    bool number;
    std::int64_t value;
    // Not owned: the string must live until the Run that takes it has returned, since both engines
    // read its bytes in place while binding.
    const std::string* text;
};
Param Num(std::int64_t value) { return {true, value, nullptr}; }
// Keeps the address of its argument, so a Param stored beyond the full expression must not come
// from a temporary string.
Param Txt(const std::string& text) { return {false, 0, &text}; }

// The order is shared: a value indexes kSql and the SQLite statements_, and its decimal text is
// the name of the PostgreSQL prepared statement. kStatements must stay last, as it sizes the
// arrays and ends the prepare loops.
enum Statement { kGame, kGameId, kPacket, kPlayer, kName, kResult, kStatements };

// One text serves both engines. The player insert uses DO UPDATE because RETURNING gives a row for
// an updated machine but none after DO NOTHING; the game insert may thus answer nothing, which is
// why its id is fetched by a SELECT of its own. The parameter numbers must follow the order in
// which InsertPost lists its values.
const char* const kSql[kStatements] = {
    "INSERT INTO games (name) VALUES ($1) ON CONFLICT (name) DO NOTHING",
    "SELECT id FROM games WHERE name = $1",
    "INSERT INTO packets (digest, game_id, received_utc, client_address, uid, game_ver, game_ident, size_bytes)"
    " VALUES ($1, $2, $3, $4, $5, $6, $7, $8) RETURNING id",
    "INSERT INTO players (uid, first_seen_utc, last_seen_utc, public_id) VALUES ($1, $2, $3, $4)"
    " ON CONFLICT (uid) DO UPDATE SET last_seen_utc = excluded.last_seen_utc RETURNING id",
    "INSERT INTO player_names (player_id, name, first_seen_utc) VALUES ($1, $2, $3)"
    " ON CONFLICT (player_id, name) DO NOTHING",
    "INSERT INTO results (packet_id, position, game_id, player_id, uid, received_utc, name, points, mode, ptime,"
    " mknum, kknum, mlen, psp, ran, rin, rdl, rex, tstamp, pstat, tstat, lstat, sstat, llstat, verdict, reasons,"
    " hidden, review) VALUES ($1, $2, $3, $4, $5, $6, $7, $8, $9, $10, $11, $12, $13, $14, $15, $16, $17, $18,"
    " $19, $20, $21, $22, $23, $24, $25, $26, $27, $28)",
};

// Declared ahead because the default InsertPosts calls InsertPost, whose body in turn needs the
// complete class to call Run.
class Bare;
void InsertPost(Bare& db, const server::PacketRecord& p, std::int64_t gameId);

// The engine as main sees it: Exec for the transaction's borders, Run for a single statement,
// InsertPosts for a whole batch. InsertPosts neither begins nor commits, so the caller has to hold
// the transaction open around it.
class Bare {
public:
    virtual ~Bare() = default;
    // A transaction's posts: each row on its own, by default.
    virtual void InsertPosts(const std::vector<server::PacketRecord>& posts, std::int64_t gameId) {
        // A post with r results costs 2 + 2r statements: 3 results make 8 calls of Run.
        for (const server::PacketRecord& post : posts) InsertPost(*this, post, gameId);
    }
    virtual void Exec(const char* sql) = 0;
    // Runs a prepared statement; its first column of the first row as a
    // number, or -1 without a row.
    virtual std::int64_t Run(Statement statement, const std::vector<Param>& params) = 0;
    // The database server's CPU time for this connection so far (0 for
    // SQLite, which runs in this process).
    virtual double ServerCpuSeconds() { return 0; }
};

class BareSqlite final : public Bare {
public:
    explicit BareSqlite(const std::string& path) {
        // Without SQLITE_OPEN_CREATE a missing file is an error here, instead of a new empty
        // database that has no tables to prepare against.
        if (sqlite3_open_v2(path.c_str(), &db_, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK) Fail("open");
        // Waits up to 10 seconds for another connection's lock before a statement fails as busy.
        sqlite3_busy_timeout(db_, 10000);
        // Foreign keys are a setting of the connection and cannot be switched inside a
        // transaction, so this comes before the first BEGIN.
        Exec("PRAGMA journal_mode=WAL; PRAGMA synchronous=FULL; PRAGMA foreign_keys=ON");
        for (int s = 0; s < kStatements; ++s) {
            std::string text = kSql[s];
            // In SQLite "$1" is a parameter's name, while "?1" fixes its index: after the change
            // "$12" is "?12" and binds at 12.
            for (char& c : text)
                if (c == '$') c = '?';
            if (sqlite3_prepare_v3(db_, text.c_str(), -1, SQLITE_PREPARE_PERSISTENT, &statements_[s], nullptr) !=
                SQLITE_OK)
                Fail("prepare");
        }
    }
    ~BareSqlite() override {
        // Statements go first: sqlite3_close refuses to close a connection that still has
        // unfinalized ones.
        for (sqlite3_stmt* statement : statements_) sqlite3_finalize(statement);
        sqlite3_close(db_);
    }
    void Exec(const char* sql) override {
        if (sqlite3_exec(db_, sql, nullptr, nullptr, nullptr) != SQLITE_OK) Fail(sql);
    }
    // Binds, steps to the end and resets one prepared statement, so that it is ready for the next
    // row without being parsed again.
    std::int64_t Run(Statement s, const std::vector<Param>& params) override {
        sqlite3_stmt* statement = statements_[s];
        for (std::size_t i = 0; i < params.size(); ++i) {
            // Parameters count from 1 in SQLite, whereas the result columns below count from 0.
            const int at = static_cast<int>(i) + 1;
            // SQLITE_STATIC makes SQLite use the caller's bytes without a copy, so they must not
            // change or go away before the last step. Bindings outlast the reset; each call
            // therefore has to pass all of the statement's parameters again.
            if (params[i].number)
                sqlite3_bind_int64(statement, at, params[i].value);
            else
                sqlite3_bind_text(statement, at, params[i].text->data(), static_cast<int>(params[i].text->size()),
                                  SQLITE_STATIC);
        }
        std::int64_t first = -1;
        int rc;
        // Goes on to SQLITE_DONE even after the first row, so that the statement is complete
        // before it is reset.
        while ((rc = sqlite3_step(statement)) == SQLITE_ROW)
            if (first < 0) first = sqlite3_column_int64(statement, 0);
        if (rc != SQLITE_DONE) Fail(kSql[s]);
        // A statement that was stepped takes no new bindings until it is reset; the next Run of
        // the same kind would fail to bind without this.
        sqlite3_reset(statement);
        return first;
    }

private:
    // Reads the connection's latest error, so it must be called before any other SQLite call on
    // db_ replaces that message.
    [[noreturn]] void Fail(const std::string& what) {
        throw std::runtime_error("SQLite: " + what + ": " + sqlite3_errmsg(db_));
    }
    sqlite3* db_ = nullptr;
    sqlite3_stmt* statements_[kStatements] = {};
};

class BarePostgres final : public Bare {
public:
    explicit BarePostgres(const std::string& url) : db_(PQconnectdb(url.c_str())) {
        // PQconnectdb reports failure through the status of the connection it returns. There is no
        // result to release yet, and PQclear accepts the null that Fail passes on.
        if (PQstatus(db_) != CONNECTION_OK) Fail("connect", nullptr);
        for (int s = 0; s < kStatements; ++s) {
            // With no parameter types given, the server infers them from the columns, which lets
            // Run send each value as text.
            PGresult* result = PQprepare(db_, std::to_string(s).c_str(), kSql[s], 0, nullptr);
            Check(result, PGRES_COMMAND_OK, kSql[s]);
        }
    }
    ~BarePostgres() override { PQfinish(db_); }
    // Over the network each statement is a round trip: each table's rows of
    // the transaction in one statement, as the server's writer does.
    void InsertPosts(const std::vector<server::PacketRecord>& posts, std::int64_t gameId) override {
        // Cells are kept as text, the form libpq sends them in; each inner list must follow the
        // column order of the statement's head.
        std::vector<std::vector<std::string>> rows;
        for (const server::PacketRecord& p : posts)
            rows.push_back({p.digest, std::to_string(gameId), std::to_string(p.receivedUtc), p.clientAddress, p.uid,
                            p.gameVer, p.gameId, std::to_string(p.sizeBytes)});
        // The k-th row answered is later taken as the packet id of the k-th post, so the rows must
        // be sent and answered in the order of posts.
        const auto packets = Insert("INSERT INTO packets (digest, game_id, received_utc, client_address, uid,"
                                    " game_ver, game_ident, size_bytes)", rows, " RETURNING id");
        rows.clear();
        // One entry a machine, because PostgreSQL rejects an ON CONFLICT DO UPDATE that meets the
        // same row twice in one statement. The machines repeat after 5000 posts, so in a batch of
        // 6000 posts 0 and 5000 share a UID and send one row between them.
        std::map<std::string, std::string> players;  // UID: id
        for (const server::PacketRecord& p : posts) {
            if (players.emplace(p.uid, "").second)
                rows.push_back({p.uid, std::to_string(p.receivedUtc), std::to_string(p.receivedUtc), p.playerId});
        }
        // The uid comes back with the id so that the ids are matched by UID and not by the order
        // of the rows.
        for (const auto& row : Insert("INSERT INTO players (uid, first_seen_utc, last_seen_utc, public_id)", rows,
                                      " ON CONFLICT (uid) DO UPDATE SET last_seen_utc = excluded.last_seen_utc"
                                      " RETURNING id, uid"))
            players[row.at(1)] = row.at(0);
        // Names and results are gathered only now, since their rows carry the packet and player
        // ids that the two statements above answered.
        std::vector<std::vector<std::string>> names, results;
        for (std::size_t k = 0; k < posts.size(); ++k) {
            const server::PacketRecord& p = posts[k];
            // at() throws if the database answered no row for this UID, rather than inserting an
            // empty id.
            const std::string& player = players.at(p.uid);
            for (std::size_t i = 0; i < p.results.size(); ++i) {
                const server::ResultFields& f = p.results[i].fields;
                names.push_back({player, f.name, std::to_string(p.receivedUtc)});
                // 28 values in the order of the column list below; a column added in one place
                // needs its value at the same position in the other, and in InsertPost with kSql
                // too.
                results.push_back({packets.at(k).at(0), std::to_string(i), std::to_string(gameId), player, p.uid,
                                   std::to_string(p.receivedUtc), f.name, std::to_string(f.points),
                                   std::to_string(f.mode), std::to_string(f.ptime), std::to_string(f.mknum),
                                   std::to_string(f.kknum), std::to_string(f.mlen), std::to_string(f.psp),
                                   std::to_string(f.ran), std::to_string(f.rin), std::to_string(f.rdl),
                                   std::to_string(f.rex), f.tstamp, f.pstat, f.tstat, f.lstat, f.sstat, f.llstat,
                                   "accepted", "", "0", ""});
            }
        }
        Insert("INSERT INTO player_names (player_id, name, first_seen_utc)", names,
               " ON CONFLICT (player_id, name) DO NOTHING");
        Insert("INSERT INTO results (packet_id, position, game_id, player_id, uid, received_utc, name, points, mode,"
               " ptime, mknum, kknum, mlen, psp, ran, rin, rdl, rex, tstamp, pstat, tstat, lstat, sstat, llstat,"
               " verdict, reasons, hidden, review)",
               results, "");
    }
    // The backend's own CPU time, from /proc (the benchmark runs the server
    // on the same machine), read before it ends with the connection.
    double ServerCpuSeconds() override {
        // Asks on the same connection, so the process id is that of the backend which did the
        // inserts.
        PGresult* result = PQexec(db_, "SELECT pg_backend_pid()");
        const std::string pid = PQresultStatus(result) == PGRES_TUPLES_OK ? PQgetvalue(result, 0, 0) : "";
        PQclear(result);
        std::ifstream stat("/proc/" + pid + "/stat");
        std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
        // The process name in this file stands in parentheses and may itself hold spaces or a ")",
        // so the fields are counted from the last one.
        const std::size_t end = text.rfind(')');
        if (pid.empty() || end == std::string::npos) return 0;
        // Skips the ")" and the space after it, which makes the first word read field 3 of the
        // file. Index 11 is then field 14 and index 12 is field 15, the user and system ticks.
        std::istringstream fields(text.substr(end + 2));
        std::string field;
        double ticks = 0;
        for (int i = 0; i < 13 && fields >> field; ++i)
            if (i >= 11) ticks += std::atof(field.c_str());  // utime, stime
        // Ticks to seconds: at 100 ticks a second, 250 ticks are 2.5 seconds.
        return ticks / static_cast<double>(sysconf(_SC_CLK_TCK));
    }
    // Takes only commands that answer no rows; a SELECT would end in PGRES_TUPLES_OK and throw.
    void Exec(const char* sql) override { Check(PQexec(db_, sql), PGRES_COMMAND_OK, sql); }
    std::int64_t Run(Statement s, const std::vector<Param>& params) override {
        // Sized once and never grown, because values keeps pointers into these strings until the
        // call below returns.
        std::vector<std::string> numbers(params.size());
        std::vector<const char*> values(params.size());
        for (std::size_t i = 0; i < params.size(); ++i) {
            if (params[i].number) numbers[i] = std::to_string(params[i].value);
            values[i] = params[i].number ? numbers[i].c_str() : params[i].text->c_str();
        }
        // Null lengths and formats mean that every value is NUL-terminated text.
        PGresult* result = PQexecPrepared(db_, std::to_string(s).c_str(), static_cast<int>(values.size()),
                                          values.data(), nullptr, nullptr, 0);
        const ExecStatusType status = PQresultStatus(result);
        if (status != PGRES_TUPLES_OK && status != PGRES_COMMAND_OK) Fail(kSql[s], result);
        // An INSERT without RETURNING ends in PGRES_COMMAND_OK and a DO NOTHING answers no tuple;
        // both give -1.
        const std::int64_t first = status == PGRES_TUPLES_OK && PQntuples(result) > 0
                                       ? std::atoll(PQgetvalue(result, 0, 0))
                                       : -1;
        PQclear(result);
        return first;
    }

private:
    // `head VALUES (...), ...tail` over the rows, at most 64 a statement; the
    // rows answered.
    std::vector<std::vector<std::string>> Insert(const std::string& head,
                                                 const std::vector<std::vector<std::string>>& rows,
                                                 const std::string& tail) {
        // Collects the answers of all statements in order, so the caller sees one list however the
        // rows were split. With no rows nothing is sent and the list is empty.
        std::vector<std::vector<std::string>> answered;
        // 150 rows go out as statements of 64, 64 and 22. The widest table needs 64 * 28 = 1792
        // parameters, well below the 65535 that the protocol allows.
        for (std::size_t first = 0; first < rows.size(); first += 64) {
            std::string sql = head + " VALUES ";
            std::vector<const char*> values;
            for (std::size_t r = first; r < std::min(rows.size(), first + 64); ++r) {
                sql += r > first ? ", (" : "(";
                for (std::size_t c = 0; c < rows[r].size(); ++c) {
                    // Points into rows, which stays untouched until the statement has run.
                    values.push_back(rows[r][c].c_str());
                    // Numbers run on through the whole statement: with 3 columns the second row
                    // takes $4 to $6.
                    sql += (c ? ", $" : "$") + std::to_string(values.size());
                }
                sql += ")";
            }
            sql += tail;
            PGresult* result = PQexecParams(db_, sql.c_str(), static_cast<int>(values.size()), nullptr,
                                            values.data(), nullptr, nullptr, 0);
            const ExecStatusType status = PQresultStatus(result);
            if (status != PGRES_TUPLES_OK && status != PGRES_COMMAND_OK) Fail(head, result);
            for (int r = 0; status == PGRES_TUPLES_OK && r < PQntuples(result); ++r) {
                answered.emplace_back();
                for (int c = 0; c < PQnfields(result); ++c) answered.back().push_back(PQgetvalue(result, r, c));
            }
            PQclear(result);
        }
        return answered;
    }

    // Takes over the result and releases it on both paths, here or in Fail, so a caller must not
    // use it afterwards.
    void Check(PGresult* result, ExecStatusType wanted, const char* what) {
        if (PQresultStatus(result) != wanted) Fail(what, result);
        PQclear(result);
    }
    [[noreturn]] void Fail(const std::string& what, PGresult* result) {
        const std::string message = PQerrorMessage(db_);
        PQclear(result);
        throw std::runtime_error("PostgreSQL: " + what + ": " + message);
    }
    PGconn* db_;
};

// Covers all threads of this process. SQLite's work is thus included, while a PostgreSQL backend
// is a process of its own and is read through ServerCpuSeconds.
double CpuSeconds() {
    timespec now{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
}

// One post's rows, as the writer keeps them (a machine seen once more, each
// of its names, each result).
void InsertPost(Bare& db, const server::PacketRecord& p, std::int64_t gameId) {
    // The packet and the player come first because every result row refers to both ids.
    const std::int64_t packet = db.Run(kPacket, {Txt(p.digest), Num(gameId), Num(p.receivedUtc), Txt(p.clientAddress),
                                                 Txt(p.uid), Txt(p.gameVer), Txt(p.gameId), Num(p.sizeBytes)});
    const std::int64_t player = db.Run(kPlayer, {Txt(p.uid), Num(p.receivedUtc), Num(p.receivedUtc), Txt(p.playerId)});
    // Named strings, not literals, because Txt keeps an address that must still be valid when Run
    // reads it.
    static const std::string kAccepted = "accepted", kNone, kNoReasons;  // no review
    for (std::size_t i = 0; i < p.results.size(); ++i) {
        const server::ResultFields& f = p.results[i].fields;
        db.Run(kName, {Num(player), Txt(f.name), Num(p.receivedUtc)});
        db.Run(kResult, {Num(packet), Num(static_cast<std::int64_t>(i)), Num(gameId), Num(player), Txt(p.uid),
                         Num(p.receivedUtc), Txt(f.name), Num(f.points), Num(f.mode), Num(f.ptime), Num(f.mknum),
                         Num(f.kknum), Num(f.mlen), Num(f.psp), Num(f.ran), Num(f.rin), Num(f.rdl), Num(f.rex),
                         Txt(f.tstamp), Txt(f.pstat), Txt(f.tstat), Txt(f.lstat), Txt(f.sstat), Txt(f.llstat),
                         Txt(kAccepted), Txt(kNoReasons), Num(0), Txt(kNone)});
    }
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 7) {
        std::cerr << "usage: hscore_bare_insert CONFIG GAME BODY_FILE DATABASE COUNT BATCH\n";
        return 2;
    }
    try {
        std::string body, error;
        std::ifstream in(argv[3]);
        // Only the first line of the file is used as the body.
        std::getline(in, body);
        const auto base = bench::PacketOfBody(argv[1], argv[2], body, &error);
        if (!base) throw std::runtime_error(error);
        const std::string database = argv[4];
        const std::int64_t count = std::atoll(argv[5]);
        // At least 1, also for text that is no number (atoll gives 0); a batch of 0 would never
        // advance the loop below.
        const std::int64_t batch = std::max<std::int64_t>(std::atoll(argv[6]), 1);
        std::unique_ptr<Bare> db;
        if (database.rfind("postgresql://", 0) == 0)
            db = std::make_unique<BarePostgres>(database);
        else
            db = std::make_unique<BareSqlite>(database);
        const std::int64_t now = static_cast<std::int64_t>(std::time(nullptr));
        double wall = 0, cpu = 0;
        std::vector<server::PacketRecord> posts;
        // COUNT 100 with BATCH 64 makes two transactions, posts 0 to 63 and 64 to 99.
        for (std::int64_t first = 0; first < count; first += batch) {
            posts.clear();
            for (std::int64_t n = first; n < std::min(count, first + batch); ++n)
                posts.push_back(bench::BenchPacket(*base, 'C', n, 5000, now));
            const auto start = std::chrono::steady_clock::now();
            const double cpuStart = CpuSeconds();
            db->Exec("BEGIN");
            // Answers -1 whether or not the game was new, so its result is dropped and the id
            // comes from the SELECT. Both run once a transaction and are part of its timed cost.
            db->Run(kGame, {Txt(base->game)});
            const std::int64_t gameId = db->Run(kGameId, {Txt(base->game)});
            db->InsertPosts(posts, gameId);
            // Stays inside the timing, since the commit is where the engine makes the batch
            // durable.
            db->Exec("COMMIT");
            cpu += CpuSeconds() - cpuStart;
            wall += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        }
        // The backend's figure spans its whole connection, with connecting and preparing, and is
        // read while db still holds that connection open.
        std::printf("posts_per_second %.0f cpu_seconds_per_post %.9f database_cpu_seconds_per_post %.9f\n",
                    count / wall, cpu / count, db->ServerCpuSeconds() / count);
    } catch (const std::exception& problem) {
        // By now db is gone and its connection closed, which rolls back an open transaction;
        // batches committed earlier stay in the database.
        std::cerr << "hscore_bare_insert: " << problem.what() << "\n";
        return 1;
    }
    return 0;
}
