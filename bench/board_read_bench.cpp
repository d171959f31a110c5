// The score server's boards read from memory (the index that the store keeps)
// against the same answers asked of the database (SQLite, the embedded
// engine), on a board of 20,000 players with four results each: the first
// page of a board, a page deep in it, and the rank of a result in the
// middle.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "bench/ratio_table.h"
#include "server/storage/board_index.h"
#include "server/storage/board_source.h"
#include "server/storage/migrations.h"
#include "server/storage/packet_writer.h"
#include "server/storage/sql_dialect.h"
#include "server/storage/sqlite/sqlite_connection.h"

namespace hs::bench {
namespace {

using namespace hs::server;

constexpr int kPlayers = 20000;
// A fixed present, so that the week and day ranges and the packets' ages are the same in every
// run.
constexpr std::int64_t kNow = 1798632000;

// Writes the digits from the right and leaves the rest as '0': 255 gives thirty zeros and "FF",
// and 0 gives 32 zeros. A 64-bit number fills at most 16 places.
std::string Hex32(std::uint64_t n) {
    static const char* digits = "0123456789ABCDEF";
    std::string text(32, '0');
    for (int i = 31; i >= 0 && n; --i, n >>= 4) text[static_cast<std::size_t>(i)] = digits[n & 15];
    return text;
}

// A SQLite database of the players' packets and the index loaded from it.
struct Boards {
    std::filesystem::path folder;
    std::unique_ptr<SqliteConnection> db;
    BoardIndex index;
    // The result that the rank benchmarks ask for, taken from the index itself so that both sides
    // look up the same one.
    IndexedResult middle;

    Boards() {
        // The random part keeps runs that share the temporary folder apart.
        folder = std::filesystem::temp_directory_path() /
                 ("hscore-board-bench-" + std::to_string(std::random_device()()));
        std::filesystem::create_directories(folder);
        db = std::make_unique<SqliteConnection>((folder / "boards.sqlite3").string());
        // The schema has to be in place before the first packet is written.
        ApplyMigrations(*db, kSqliteDialect);
        // The fixed seed gives the same points and times in every run.
        std::mt19937 random(7);
        std::vector<PacketRecord> packets(kPlayers);
        for (int p = 0; p < kPlayers; ++p) {
            PacketRecord& packet = packets[static_cast<std::size_t>(p)];
            // Each packet gets its own digest and each player an own uid. The uids run from 1 to
            // 20,000, far below the digests' base, so the two sets do not overlap.
            packet.digest = Hex32(0x5eed000000ull + static_cast<std::uint64_t>(p));
            packet.game = "Star Miner";
            // Up to 99,999 seconds old, which is more than the 86,400 of a day, so the packets are
            // not all from the last 24 hours.
            packet.receivedUtc = kNow - static_cast<std::int64_t>(random() % 100000);
            packet.clientAddress = "127.0.0.1";
            packet.uid = Hex32(static_cast<std::uint64_t>(p) + 1);
            packet.gameVer = "1.0";
            packet.gameId = "bench";
            for (int s = 0; s < 4; ++s) {
                WeighedResult result;
                result.fields.name = "Player " + std::to_string(p);
                // 80,000 results share 50,000 possible values, so the board is certain to contain
                // ties.
                result.fields.points = static_cast<std::int32_t>(random() % 50000);
                result.fields.tstamp = "26:12:30:09:15:00";
                packet.results.push_back(result);
            }
        }
        // Twenty batches of 1,000. The pointers into `packets` stay valid because the vector is
        // not resized after it is filled.
        for (std::size_t first = 0; first < packets.size(); first += 1000) {
            std::vector<const PacketRecord*> batch;
            for (std::size_t i = first; i < first + 1000 && i < packets.size(); ++i) batch.push_back(&packets[i]);
            WritePackets(*db, kSqliteDialect, batch);
        }
        const TimeRange week = PeriodRange(BoardPeriod::Week, kNow), day = PeriodRange(BoardPeriod::Day, kNow);
        // The ranges go in as week, day, but the lists as all, week, day. All of them derive from
        // kNow, as do the later queries.
        index.Reset(week, day, LoadBestResults(*db, PeriodRange(BoardPeriod::All, kNow)),
                    LoadBestResults(*db, week), LoadBestResults(*db, day), LoadBannedUids(*db));
        BoardQuery query = Query(kPlayers / 2, 1);
        // at() throws on an empty page, so a board that failed to load stops the run here instead
        // of being timed.
        const BoardEntry entry = index.Read(query)->entries.at(0);
        middle.game = "Star Miner";
        // Assigns only the BoardEntry part of the result and so keeps the game set just above.
        static_cast<BoardEntry&>(middle) = entry;
    }
    ~Boards() {
        // The connection has to be closed before its file is removed. The error_code form of
        // remove_all reports a failure without throwing, which a destructor must not do.
        db.reset();
        std::error_code ignored;
        std::filesystem::remove_all(folder, ignored);
    }

    static BoardQuery Query(std::int64_t offset, std::int64_t limit) {
        BoardQuery query;
        query.game = "Star Miner";
        query.nowUtc = kNow;
        query.offset = offset;
        query.limit = limit;
        return query;
    }
};

// Built at the first call, so a run whose filter leaves these benchmarks out does not pay for the
// database. The folder goes when the static is destroyed at exit.
Boards& Shared() {
    static Boards boards;
    return boards;
}

enum class Ask { FirstPage, DeepPage, Rank };

void BoardBench(benchmark::State& state, Ask ask, bool fromMemory) {
    Boards& boards = Shared();
    // The deep page starts at 19,980 of 20,000 and the first page at 0, ten entries each. Rank
    // does not use the query. The set-up stays outside the timed loop.
    const BoardQuery query = Boards::Query(ask == Ask::DeepPage ? kPlayers - 20 : 0, 10);
    for (auto _ : state) {
        if (ask == Ask::Rank) {
            if (fromMemory) {
                // The index is given the whole result, game included, while the database needs
                // only its id.
                benchmark::DoNotOptimize(boards.index.RankOf(boards.middle));
            } else {
                benchmark::DoNotOptimize(RankFrom(*boards.db, boards.middle.resultId));
            }
        } else if (fromMemory) {
            benchmark::DoNotOptimize(boards.index.Read(query));
        } else {
            benchmark::DoNotOptimize(ReadBoardFrom(*boards.db, query));
        }
    }
}

// The names given here are what the ratios below refer to, so the two must change together. The
// memory runs keep the library's default unit, nanoseconds.
BENCHMARK_CAPTURE(BoardBench, FirstPageMemory, Ask::FirstPage, true)->Name("Board/FirstPage/Memory");
BENCHMARK_CAPTURE(BoardBench, FirstPageDatabase, Ask::FirstPage, false)
    ->Name("Board/FirstPage/Database")
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BoardBench, DeepPageMemory, Ask::DeepPage, true)->Name("Board/DeepPage/Memory");
BENCHMARK_CAPTURE(BoardBench, DeepPageDatabase, Ask::DeepPage, false)
    ->Name("Board/DeepPage/Database")
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BoardBench, RankMemory, Ask::Rank, true)->Name("Board/Rank/Memory");
BENCHMARK_CAPTURE(BoardBench, RankDatabase, Ask::Rank, false)
    ->Name("Board/Rank/Database")
    ->Unit(benchmark::kMillisecond);

// The array exists for its initialisers: they call AddRatio before main starts, so the ratios are
// known by the time the table is printed.
const bool kRatios[] = {
    AddRatio({"Board of 20,000 players, first page: from memory vs from SQLite", "Board/FirstPage/Memory",
              "Board/FirstPage/Database", Goal::SpeedAtLeast, 100}),
    AddRatio({"Board of 20,000 players, a page at its end: from memory vs from SQLite", "Board/DeepPage/Memory",
              "Board/DeepPage/Database", Goal::SpeedAtLeast, 100}),
    AddRatio({"Rank of a result in the middle of 20,000 players: from memory vs from SQLite",
              "Board/Rank/Memory", "Board/Rank/Database", Goal::SpeedAtLeast, 100}),
};

}  // namespace
}  // namespace hs::bench
