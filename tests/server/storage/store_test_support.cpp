/*
 * Creates and removes the scratch databases of the store's tests and builds the records that the
 * tests post. MakeScratchDatabase picks the engine; the object it returns makes its folder or
 * schema when constructed and removes it when destroyed, so it must outlive the stores and
 * connections opened on it. Setting and DataFolder lead a store to the same tables that Raw
 * reaches directly. The sample builders fill in fixed values, so records differ only where a test
 * makes them differ.
 */
#include "store_test_support.h"

#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "server/storage/postgres/postgres_connection.h"
#include "server/storage/sqlite/sqlite_connection.h"

namespace hs::server::test {

namespace {

class SqliteScratch final : public ScratchDatabase {
public:
    SqliteScratch() {
        std::string pattern = (std::filesystem::temp_directory_path() / "hscore-store-XXXXXX").string();
        // mkdtemp replaces the six X in place, so the pattern holds the real folder name only
        // after the call.
        if (!mkdtemp(pattern.data())) throw std::runtime_error("no scratch folder");
        folder_ = pattern;
    }
    ~SqliteScratch() override {
        // With an error_code, remove_all reports a failure there instead of throwing, which a
        // destructor must not do.
        std::error_code ignored;
        std::filesystem::remove_all(folder_, ignored);
    }
    std::string Setting() const override { return ""; }
    std::string DataFolder() const override { return folder_; }
    std::unique_ptr<SqlConnection> Raw() const override {
        // Must name the file that the store itself keeps in DataFolder, or a test would inspect
        // another, empty database.
        return std::make_unique<SqliteConnection>(folder_ + "/hscore.sqlite3");
    }

private:
    std::string folder_;
};

class PostgresScratch final : public ScratchDatabase {
public:
    explicit PostgresScratch(std::string serverUrl) : serverUrl_(std::move(serverUrl)) {
        static std::atomic<int> counter{0};
        // The process id separates test processes running at once, the counter the databases
        // within one process: process 4711 gets store_test_4711_0, then store_test_4711_1.
        schema_ = "store_test_" + std::to_string(getpid()) + "_" + std::to_string(counter++);
        PostgresConnection admin(serverUrl_);
        // Process ids come round again, so a schema left behind by a killed run is dropped first.
        admin.Execute("DROP SCHEMA IF EXISTS " + schema_ + " CASCADE; CREATE SCHEMA " + schema_);
    }
    ~PostgresScratch() override {
        try {
            PostgresConnection admin(serverUrl_);
            admin.Execute("DROP SCHEMA IF EXISTS " + schema_ + " CASCADE");
        } catch (...) {
        }
    }
    std::string Setting() const override {
        // %3D is an encoded "=", so the server receives -csearch_path=store_test_4711_0 and
        // unqualified table names resolve to the scratch schema. A URL that already has a query
        // gets "&" instead of a second "?".
        const char* joiner = serverUrl_.find('?') == std::string::npos ? "?" : "&";
        return serverUrl_ + joiner + "options=-csearch_path%3D" + schema_;
    }
    std::string DataFolder() const override { return "/nonexistent"; }
    std::unique_ptr<SqlConnection> Raw() const override {
        return std::make_unique<PostgresConnection>(Setting());
    }

private:
    std::string serverUrl_;
    std::string schema_;
};

}  // namespace

std::unique_ptr<ScratchDatabase> MakeScratchDatabase(const std::string& engine, std::string& whyNot) {
    if (engine == "sqlite") return std::make_unique<SqliteScratch>();
    std::ifstream file(HSCORE_TEST_PG_URL_FILE);
    std::string url;
    if (!std::getline(file, url) || url.empty()) {
        whyNot = "no scratch PostgreSQL server: " HSCORE_TEST_PG_URL_FILE
                 " is missing (ctest starts one with the fixture server_postgres)";
        return nullptr;
    }
    return std::make_unique<PostgresScratch>(url);
}

ResultFields SampleFields(const std::string& name, std::int32_t points, std::int32_t mode) {
    ResultFields f;
    f.name = name;
    f.points = points;
    f.mode = mode;
    f.ptime = 1234;
    f.mknum = 56;
    f.kknum = 78;
    f.mlen = 9000;
    f.psp = 2400;
    f.ran = -17;
    f.rin = 42;
    f.rdl = 7654321;
    f.rex = -1234567;
    f.tstamp = "26:12:30:09:15:00";
    f.pstat = "10:3;\n-5:1;\n";
    f.tstat = "120:3:25;\n";
    f.lstat = "1:300:3:25;\n";
    f.sstat = "0:4;\n";
    f.llstat = "2:5;\n";
    return f;
}

WeighedResult Accepted(ResultFields fields) { return WeighedResult{std::move(fields), StoredVerdict::Accepted, {}}; }
WeighedResult Flagged(ResultFields fields, std::vector<std::string> reasons) {
    return WeighedResult{std::move(fields), StoredVerdict::Flagged, std::move(reasons)};
}
WeighedResult Rejected(ResultFields fields, std::vector<std::string> reasons) {
    return WeighedResult{std::move(fields), StoredVerdict::Rejected, std::move(reasons)};
}

PacketRecord SamplePacket(const std::string& digest, const std::string& uid, std::int64_t receivedUtc,
                          std::vector<WeighedResult> results, const std::string& game) {
    PacketRecord p;
    p.digest = digest;
    p.game = game;
    p.receivedUtc = receivedUtc;
    p.clientAddress = "127.0.0.1";
    p.uid = uid;
    p.gameVer = "1.0";
    p.gameId = "star-miner";
    p.sizeBytes = 812;
    p.results = std::move(results);
    return p;
}

static std::string Hex32(const char* prefix, int n) {
    // Eight prefix characters, 24 zero-padded digits and the NUL make 33: n = 255 gives the
    // prefix, 22 zeros and FF.
    char text[33];
    std::snprintf(text, sizeof text, "%s%024X", prefix, static_cast<unsigned>(n));
    return text;
}
std::string DigestOf(int n) { return Hex32("D1D1D1D1", n); }
std::string UidOf(int n) { return Hex32("A0A0A0A0", n); }

std::string Described(const Board& board) {
    std::ostringstream text;
    text << "total " << board.total;
    for (const BoardEntry& e : board.entries) {
        text << " | " << e.rank << ' ' << e.resultId << ' ' << e.uid.substr(0, 4) << ' ' << e.name << ' '
             << e.points << ' ' << e.ptime << ' ' << e.tstamp << ' ' << e.receivedUtc;
    }
    return text.str();
}

}  // namespace hs::server::test
