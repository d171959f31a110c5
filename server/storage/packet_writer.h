// The store's one writer of packets: it keeps a batch of packets in ONE
// transaction, so that a packet that fails leaves the others of its batch
// (and nothing of itself) kept: first in one pass, each table's rows of the
// whole batch in a few multi-row statements, and when the database refuses
// a packet, again with each packet behind its own savepoint. The store's
// commit queue (commit_queue.h) hands it the posts that arrived together.
#pragma once

#include <cstdint>
#include <exception>
#include <vector>

#include "server/storage/records.h"

namespace hs::server {

class SqlConnection;
struct SqlDialect;

struct PacketWrite {
    bool stored = false;      // false: a packet of this digest was kept before
    PacketId packetId = 0;    // when stored
    std::exception_ptr error; // when the packet failed (nothing of it kept)
    // When stored: what was kept of each score, in report order, as the
    // database would give it back (ids, verdicts, reasons); no ranks.
    std::vector<ScoreOutcome> scores;
    std::string playerId;     // when stored: the machine's public id (may be empty)
};

// Where a batch's time went, in seconds: its statements (from BEGIN on) and
// its COMMIT, each pass of the batch together.
struct WriteTiming {
    double statements = 0;
    double commit = 0;
};

// Answers in the order of `packets`. Throws StoreError when the transaction
// as a whole fails (nothing of the batch kept then). `timing`, when given,
// is told where the time went.
std::vector<PacketWrite> WritePackets(SqlConnection& connection, const SqlDialect& dialect,
                                      const std::vector<const PacketRecord*>& packets,
                                      WriteTiming* timing = nullptr);

}  // namespace hs::server
