// The writer's answer for each packet of a batch is what the database kept:
// the same ids, verdicts and reasons as reading the packet back, whichever of
// its two passes wrote the batch, with a machine, a name and a digest several
// times in one batch.
#include <gtest/gtest.h>

#include "server/storage/packet_writer.h"
#include "server/storage/score_store.h"
#include "server/storage/sql_dialect.h"
#include "store_test_support.h"

namespace hs::server::test {
namespace {

constexpr std::int64_t kNow = 1798632000;

// The store opened first makes the schema the writer writes into.
class PacketWriter : public ScratchStoreTest {
protected:
    const SqlDialect& Dialect() const { return GetParam() == "sqlite" ? kSqliteDialect : kPostgresDialect; }
};

std::string Column(SqlConnection& db, const std::string& sql, const std::vector<SqlValue>& params) {
    std::string text;
    for (const SqlRow& row : db.Query(sql, params)) text += (text.empty() ? "" : " ") + row.at(0).value_or("NULL");
    return text;
}

TEST_P(PacketWriter, EachPacketsAnswerIsWhatTheDatabaseKept) {
    struct Case {
        const char* what;
        bool refusedOne;  // a packet that the database refuses: the second pass
        int more;         // packets of two scores more: a table's rows in several statements
    };
    const Case cases[] = {{"one pass", false, 0}, {"again with savepoints", true, 0}, {"many rows", false, 70}};
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        n += 100;
        const std::string uid = UidOf(n), other = UidOf(n + 1);
        const PacketRecord keptBefore = SamplePacket(DigestOf(n), other, kNow - 100, {Accepted(SampleFields("Old", 1))});
        store_->StorePacket(keptBefore);
        std::vector<PacketRecord> batch{
            SamplePacket(DigestOf(n + 1), uid, kNow - 10,
                         {Accepted(SampleFields("Ann", 500)), Flagged(SampleFields("Ann", 900), {"history", "unknown build"}),
                          Rejected(SampleFields("Ann", 99999), {"time"})}),
            SamplePacket(DigestOf(n + 2), uid, kNow,  // the same machine and name again
                         {Accepted(SampleFields("Ann", 600)), Accepted(SampleFields("Annie", 100, 1))}),
            SamplePacket(DigestOf(n + 1), uid, kNow + 5, {Accepted(SampleFields("Ann", 500))}),  // a digest twice
            keptBefore,
            SamplePacket(DigestOf(n + 3), other, kNow, {Accepted(SampleFields("Rocky", 70))}, "Rock Digger"),
        };
        std::vector<bool> stored{true, true, false, false, true};
        if (c.refusedOne) {
            batch.push_back(SamplePacket(DigestOf(n + 4), uid, kNow, {Accepted(SampleFields("Bad", 1))}));
            batch.back().results[0].fields.mode = 42;  // off the database's range
            stored.push_back(false);
        }
        for (int m = 0; m < c.more; ++m) {
            batch.push_back(SamplePacket(DigestOf(n + 10 + m), UidOf(1000 + m), kNow,
                                         {Accepted(SampleFields("M" + std::to_string(m), m)),
                                          Flagged(SampleFields("M", m + 1), {"play"})}));
            stored.push_back(true);
        }
        n += c.more;
        std::vector<const PacketRecord*> packets;
        for (const PacketRecord& p : batch) packets.push_back(&p);
        auto db = scratch_->Raw();
        WriteTiming timing;
        const std::vector<PacketWrite> writes = WritePackets(*db, Dialect(), packets, &timing);
        ASSERT_EQ(writes.size(), batch.size());
        EXPECT_GT(timing.statements, 0);
        EXPECT_GT(timing.commit, 0);

        for (std::size_t i = 0; i < batch.size(); ++i) {
            SCOPED_TRACE(i);
            const PacketWrite& write = writes[i];
            if (c.refusedOne && i == 5) {
                EXPECT_TRUE(write.error);
                EXPECT_FALSE(store_->FindPacket(batch[i].game, batch[i].digest));
                continue;
            }
            EXPECT_FALSE(write.error);
            EXPECT_EQ(write.stored, stored[i]);
            const auto kept = store_->FindPacket(batch[i].game, batch[i].digest);
            ASSERT_TRUE(kept);
            if (!write.stored) {
                EXPECT_TRUE(write.scores.empty());
                continue;
            }
            EXPECT_EQ(write.packetId, kept->packetId);
            ASSERT_EQ(write.scores.size(), kept->scores.size());
            for (std::size_t s = 0; s < kept->scores.size(); ++s) {
                const ScoreOutcome& got = write.scores[s];
                const ScoreOutcome& want = kept->scores[s];
                EXPECT_EQ(got.position, want.position);
                EXPECT_EQ(got.name, want.name);
                EXPECT_EQ(got.points, want.points);
                EXPECT_EQ(got.mode, want.mode);
                EXPECT_EQ(got.verdict, want.verdict);
                EXPECT_EQ(got.reasons, want.reasons);
                EXPECT_EQ(got.resultId, want.resultId);
                EXPECT_FALSE(got.rank);  // the store asks for ranks apart
            }
        }
        // One row a machine, seen from its earliest to its latest packet
        // kept; one row a name.
        EXPECT_EQ(Column(*db, "SELECT first_seen_utc FROM players WHERE uid = $1", {SqlValue::Text(uid)}),
                  std::to_string(kNow - 10));
        EXPECT_EQ(Column(*db, "SELECT last_seen_utc FROM players WHERE uid = $1", {SqlValue::Text(uid)}),
                  std::to_string(kNow));
        EXPECT_EQ(Column(*db,
                         "SELECT n.name || ':' || n.first_seen_utc FROM player_names n JOIN players p"
                         " ON p.id = n.player_id WHERE p.uid = $1 ORDER BY n.name",
                         {SqlValue::Text(uid)}),
                  "Ann:" + std::to_string(kNow - 10) + " Annie:" + std::to_string(kNow));
        EXPECT_EQ(Column(*db, "SELECT COUNT(*) FROM packets WHERE digest = $1", {SqlValue::Text(DigestOf(n + 1))}), "1");
    }
}

INSTANTIATE_TEST_SUITE_P(Engines, PacketWriter, ::testing::Values("sqlite", "postgresql"),
                         [](const ::testing::TestParamInfo<std::string>& info) { return info.param; });

}  // namespace
}  // namespace hs::server::test
