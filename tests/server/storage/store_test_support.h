// The engines that the store's tests run on, each in a scratch database of
// its own: SQLite in a scratch folder, PostgreSQL in a scratch schema of the
// fixture's server (its URL in the file HSCORE_TEST_PG_URL_FILE).
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <utility>

#include "server/storage/records.h"
#include "server/storage/score_store.h"
#include "server/storage/sql_connection.h"

namespace hs::server::test {

class ScratchDatabase {
public:
    virtual ~ScratchDatabase() = default;
    // The database setting of the store: open it as often as a test likes.
    virtual std::string Setting() const = 0;
    virtual std::string DataFolder() const = 0;
    // A connection of the engine's own, beside the store.
    virtual std::unique_ptr<SqlConnection> Raw() const = 0;
};

// "sqlite" or "postgresql"; null with `whyNot` set when the engine is not
// at hand (no scratch PostgreSQL server running).
std::unique_ptr<ScratchDatabase> MakeScratchDatabase(const std::string& engine, std::string& whyNot);

// A test run on each engine (its parameter) with a store of its own on a
// scratch database; skipped when the engine is not at hand.
class ScratchStoreTest : public ::testing::TestWithParam<std::string> {
protected:
    void SetUp() override {
        std::string whyNot;
        scratch_ = MakeScratchDatabase(GetParam(), whyNot);
        if (!scratch_) GTEST_SKIP() << whyNot;
        store_ = Open();
    }

    // Another store on the same database, as another process opens it.
    std::unique_ptr<ScoreStore> Open() const {
        return OpenScoreStore(scratch_->Setting(), scratch_->DataFolder());
    }

    std::unique_ptr<ScratchDatabase> scratch_;
    std::unique_ptr<ScoreStore> store_;
};

// A report score with plausible values, and a packet of a game holding them.
ResultFields SampleFields(const std::string& name, std::int32_t points, std::int32_t mode = 0);
WeighedResult Accepted(ResultFields fields);
WeighedResult Flagged(ResultFields fields, std::vector<std::string> reasons);
WeighedResult Rejected(ResultFields fields, std::vector<std::string> reasons);
PacketRecord SamplePacket(const std::string& digest, const std::string& uid, std::int64_t receivedUtc,
                          std::vector<WeighedResult> results, const std::string& game = "Star Miner");

// A digest of 32 hex digits made from n.
std::string DigestOf(int n);
// A UID of 32 hex digits made from n.
std::string UidOf(int n);

// A board as one line of text, every entry with what ranks it, for comparing
// two answers to the same query.
std::string Described(const Board& board);

// `normal()` then `memory()`, both as a pair, asked again until the memory
// answers, for at most 10 s: the boards in memory step aside for a moment
// while a moderated player is read anew (the watch's notice of a ban, on
// PostgreSQL) or after a lost notice.
template <class Normal, class Memory>
auto NormalThenMemory(Normal normal, Memory memory) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    for (;;) {
        auto first = normal();
        auto second = memory();
        if (second || std::chrono::steady_clock::now() > until) return std::make_pair(first, second);
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
}

}  // namespace hs::server::test
