// The PostgreSQL store after the server dropped its connections (a restart,
// an administrator's pg_terminate_backend): the next call works.
#include <gtest/gtest.h>

#include <unistd.h>

#include "server/storage/score_store.h"
#include "store_test_support.h"

namespace hs::server::test {
namespace {

TEST(PostgresStore, ReconnectsAfterItsConnectionsWereDropped) {
    std::string whyNot;
    const auto scratch = MakeScratchDatabase("postgresql", whyNot);
    if (!scratch) GTEST_SKIP() << whyNot;
    // Only this test's connections are dropped, by their application name.
    const std::string application = "hscore_reconnect_" + std::to_string(getpid());
    auto store = OpenScoreStore(scratch->Setting() + "&application_name=" + application, "");
    store->StorePacket(SamplePacket(DigestOf(1), UidOf(1), 1798632000, {Accepted(SampleFields("Ann", 10))}));
    ASSERT_TRUE(store->Healthy());

    const auto dropped = scratch->Raw()->Query(
        "SELECT COUNT(pg_terminate_backend(pid)) FROM pg_stat_activity WHERE application_name = $1",
        {SqlValue::Text(application)});
    ASSERT_GE(std::stoi(dropped.at(0).at(0).value_or("0")), 2);  // the writer and a reader

    EXPECT_TRUE(store->Healthy());
    const PostOutcome outcome = store->StorePacket(
        SamplePacket(DigestOf(2), UidOf(2), 1798632000, {Accepted(SampleFields("Bob", 20))}));
    EXPECT_FALSE(outcome.repost);
    EXPECT_EQ(store->ReadBoard(BoardQuery{"Star Miner", 0, BoardPeriod::All, 1798632000, 10, 0}).total, 2);
}

TEST(PostgresStore, AnUnreachableServerIsAStoreErrorWithoutThePassword) {
    try {
        OpenScoreStore("postgresql://someone:s3cret-pw@127.0.0.1:1/none?connect_timeout=2", "");
        FAIL() << "opened";
    } catch (const StoreError& e) {
        EXPECT_EQ(std::string(e.what()).find("s3cret-pw"), std::string::npos) << e.what();
    }
}

}  // namespace
}  // namespace hs::server::test
