// The score server's one writer alone: WritePackets keeping batches of 25
// packets (the demo's report of 4 scores, from 5,000 machines, each with a
// first score's name of its own, as bench/server/make_posts.py makes them)
// in a scratch SQLite file opened as the server opens it, on an empty
// database and on one of 50,000 packets, that grows as it runs. With
// synchronous=FULL, as the server writes, and with synchronous=OFF: no
// flush at all, the ceiling of the writer's own work (a measurement only;
// the server never runs so). Against PacketRead/Full/0, the same packet
// verified, inflated, parsed and weighed on one core: both count the
// report's bytes, so their ratio is one of the time a packet.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <random>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "bench/ratio_table.h"
#include "report/reader/score_report_reader.h"
#include "server/storage/migrations.h"
#include "server/storage/packet_writer.h"
#include "server/storage/score_store.h"
#include "server/storage/sql_dialect.h"
#include "server/storage/sqlite/sqlite_connection.h"
#include "server/weighing/report_time.h"
#include "server/weighing/weigh_score.h"
#include "server/weighing/weighed_result.h"

#ifndef HSCORE_BENCH_DATA_DIR
#error "HSCORE_BENCH_DATA_DIR is set by the build"
#endif

namespace hs::bench {
namespace {

using namespace hs::server;

constexpr std::size_t kBatch = 25;  // the server's batch at 64 connections
constexpr int kMachines = 5000;

std::string Hex32(std::uint64_t n, char first = '0') {
    static const char* digits = "0123456789ABCDEF";
    std::string text(32, '0');
    text[0] = first;
    for (int i = 31; i > 0 && n; --i, n >>= 4) text[static_cast<std::size_t>(i)] = digits[n & 15];
    return text;
}

// The n-th post's packet, as the server makes it of the demo's report.
class Packets {
public:
    Packets() {
        std::ifstream file(HSCORE_BENCH_DATA_DIR "/demo_report.xml", std::ios::binary);
        std::stringstream text;
        text << file.rdbuf();
        if (!file) throw std::runtime_error("bench/data/demo_report.xml cannot be read");
        reportBytes_ = text.str().size();
        const reader::ScoreReportResult parsed = reader::ParseScoreReport(text.str());
        if (!parsed.Ok()) throw std::runtime_error("the demo's report does not parse");
        report_ = parsed.report;
        rules_.limits.minPlayTenths = 0;  // the demo's games last no time at all
        rules_.limits.maxSameIntervalPercent = 0;  // and score all at once
        const reader::ReportedScore& first = report_.scores.at(0);
        rules_.releases = {{"bench", first.rex, first.rdl, first.rin}};
        received_ = StampToUtc(first.tstamp, 1798711200).value_or(1798711200) + 60;
        // Weighed once: a score's verdict does not depend on its name.
        for (const reader::ReportedScore& score : report_.scores) {
            const Verdict verdict = WeighScore(score, rules_, received_);
            results_.push_back(WeighedResultOf(score, verdict));
        }
    }

    PacketRecord Make(std::uint64_t n) const {
        PacketRecord record;
        // A digest is an MD5: spread over the index like one.
        record.digest = Hex32(std::mt19937_64(n)(), 'D');
        record.game = "Star Miner";
        record.receivedUtc = received_ + static_cast<std::int64_t>(n / 1000);
        record.clientAddress = "127.0.0.1";
        record.uid = Hex32(n % kMachines, 'B');
        record.gameVer = report_.gameVer;
        record.gameId = report_.gameId;
        record.sizeBytes = 2900;
        record.results = results_;
        record.results.at(0).fields.name = "Bench" + std::to_string(n);
        return record;
    }

    std::size_t ReportBytes() const { return reportBytes_; }

private:
    reader::ScoreReport report_;
    GameRules rules_;
    std::int64_t received_ = 0;
    std::vector<WeighedResult> results_;
    std::size_t reportBytes_ = 0;
};

const Packets& SharedPackets() {
    static const Packets packets;
    return packets;
}

// A scratch database with `prefill` packets in it, and the number of the
// next packet to write.
struct Database {
    std::filesystem::path folder;
    std::unique_ptr<SqliteConnection> db;
    std::uint64_t next = 0;

    explicit Database(std::uint64_t prefill) {
        folder = std::filesystem::temp_directory_path() /
                 ("hscore-write-bench-" + std::to_string(std::random_device()()));
        std::filesystem::create_directories(folder);
        db = std::make_unique<SqliteConnection>((folder / "hscore.sqlite3").string());
        ApplyMigrations(*db, kSqliteDialect);
        db->Execute("PRAGMA synchronous=OFF");  // the filling only
        while (next < prefill) Write(Make(1000));
        db->Execute("PRAGMA synchronous=FULL");
    }
    ~Database() {
        db.reset();
        std::error_code ignored;
        std::filesystem::remove_all(folder, ignored);
    }

    std::vector<PacketRecord> Make(std::size_t count) {
        std::vector<PacketRecord> batch;
        for (std::size_t i = 0; i < count; ++i) batch.push_back(SharedPackets().Make(next++));
        return batch;
    }

    WriteTiming Write(const std::vector<PacketRecord>& batch) {
        std::vector<const PacketRecord*> packets;
        for (const PacketRecord& packet : batch) packets.push_back(&packet);
        WriteTiming timing;
        for (const PacketWrite& write : WritePackets(*db, kSqliteDialect, packets, &timing))
            if (!write.stored) throw std::runtime_error("a packet of the benchmark was not stored");
        return timing;
    }
};

Database& Shared(std::uint64_t prefill) {
    static std::map<std::uint64_t, std::unique_ptr<Database>> databases;
    auto& database = databases[prefill];
    if (!database) database = std::make_unique<Database>(prefill);
    return *database;
}

// Arguments: the packets in the database first; 1: synchronous=FULL, 0: OFF.
void WriteBench(benchmark::State& state) {
    Database& database = Shared(static_cast<std::uint64_t>(state.range(0)));
    const bool full = state.range(1) != 0;
    database.db->Execute(full ? "PRAGMA synchronous=FULL" : "PRAGMA synchronous=OFF");
    WriteTiming timing;
    for (auto _ : state) {
        state.PauseTiming();  // the posts' packets come made
        const std::vector<PacketRecord> packets = database.Make(kBatch);
        state.ResumeTiming();
        const WriteTiming batch = database.Write(packets);
        timing.statements += batch.statements;
        timing.commit += batch.commit;
    }
    database.db->Execute("PRAGMA synchronous=FULL");
    const auto batches = static_cast<double>(state.iterations());
    state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(kBatch));
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(kBatch * SharedPackets().ReportBytes()));
    state.counters["statements_ms"] = timing.statements * 1000 / batches;
    state.counters["commit_ms"] = timing.commit * 1000 / batches;
    state.counters["packets_in_db"] = static_cast<double>(database.next);
}

BENCHMARK(WriteBench)
    ->Name("PacketWrite/Batch25")
    ->ArgNames({"prefill", "full"})
    ->Args({0, 1})
    ->Args({0, 0})
    ->Args({50000, 1})
    ->Args({50000, 0})
    ->UseRealTime()
    ->MinTime(1.0)
    ->Unit(benchmark::kMillisecond);

// The limit of names per machine, for a machine past it: one machine has
// `results` results kept under 9 names (the limit 8), and posts batches of
// 25 packets of 4 scores under those names (a ninth name is held, the
// others within). Filled without the limit, then timed with it.
void NameLimitBench(benchmark::State& state) {
    const auto results = static_cast<std::uint64_t>(state.range(0));
    Database database(0);
    const std::string uid = Hex32(424242, 'C');
    auto batch = [&](std::int64_t most) {
        std::vector<PacketRecord> packets = database.Make(kBatch);
        for (std::size_t p = 0; p < packets.size(); ++p) {
            packets[p].uid = uid;
            packets[p].maxNamesPerMachine = most;
            for (std::size_t i = 0; i < packets[p].results.size(); ++i)
                packets[p].results[i].fields.name = "Name" + std::to_string((database.next + p * 4 + i) % 9);
        }
        return packets;
    };
    database.db->Execute("PRAGMA synchronous=OFF");
    while (database.next * 4 < results) database.Write(batch(0));
    database.db->Execute("PRAGMA synchronous=FULL");
    for (auto _ : state) {
        state.PauseTiming();
        const std::vector<PacketRecord> packets = batch(8);
        state.ResumeTiming();
        database.Write(packets);
    }
    state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(kBatch));
}

BENCHMARK(NameLimitBench)
    ->Name("PacketWrite/NameLimit")
    ->ArgNames({"results"})
    ->Arg(1000)
    ->Arg(100000)
    ->UseRealTime()
    ->MinTime(1.0)
    ->Unit(benchmark::kMillisecond);

// The score service's search for the same play of a post's results, made
// before the post is written (ScoreStore::FindSamePlays): the demo's 4
// scores as new plays (each a time stamp of its own, as the load's posts),
// in the writer's database of `prefill` packets, read through the store.
void SamePlaysBench(benchmark::State& state) {
    Database& database = Shared(static_cast<std::uint64_t>(state.range(0)));
    const auto store = OpenScoreStore((database.folder / "hscore.sqlite3").string(), database.folder.string());
    const PacketRecord packet = SharedPackets().Make(database.next);
    std::vector<ResultFields> fields;
    for (const WeighedResult& result : packet.results) fields.push_back(result.fields);
    std::uint64_t post = 0;
    for (auto _ : state) {
        ++post;
        for (std::size_t i = 0; i < fields.size(); ++i)
            fields[i].tstamp = "99:" + std::to_string(post % 1000000) + ":" + std::to_string(i);
        benchmark::DoNotOptimize(store->FindSamePlays(packet.game, packet.uid, fields));
    }
    state.SetItemsProcessed(state.iterations());
}

BENCHMARK(SamePlaysBench)
    ->Name("PacketWrite/SamePlays")
    ->ArgNames({"prefill"})
    ->Arg(0)
    ->Arg(50000)
    ->UseRealTime()
    ->MinTime(1.0)
    ->Unit(benchmark::kMicrosecond);

const bool kRatios[] = {
    AddRatio({"SQLite writer, batch of 25: synchronous=FULL vs OFF (info)",
              "PacketWrite/Batch25/prefill:50000/full:1", "PacketWrite/Batch25/prefill:50000/full:0", Goal::Info, 0}),
    AddRatio({"SQLite writer, synchronous=OFF: a packet vs reading it (info)",
              "PacketWrite/Batch25/prefill:50000/full:0", "PacketRead/Full/0", Goal::Info, 0}),
    AddRatio({"SQLite writer, synchronous=FULL: a packet vs reading it (info)",
              "PacketWrite/Batch25/prefill:50000/full:1", "PacketRead/Full/0", Goal::Info, 0}),
    AddRatio({"SQLite writer, a machine past its names' limit: 100,000 results kept vs 1,000 (info)",
              "PacketWrite/NameLimit/results:100000", "PacketWrite/NameLimit/results:1000", Goal::Info, 0}),
};

}  // namespace
}  // namespace hs::bench
