// What other processes change on the boards while this server runs: the
// posts that other instances keep in the same database, and moderation by
// the admin command. The boards in memory (live_boards.h) follow them.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "server/storage/connection_pool.h"
#include "server/storage/records.h"

namespace hs::server {

struct BoardChanges {
    std::vector<PacketId> packets;  // kept since the last call
    std::vector<std::string> uids;  // whose results were hidden or shown, or who were banned or unbanned
    // Another process started to keep packets: one before it (a server
    // stopped between a commit and its notice) may have kept packets that
    // were never announced. Those kept and not known are to be found.
    bool unannounced = false;
    // Changes may have been missed (the watch lost its connection, or has
    // none yet): everything must be loaded anew.
    bool lost = false;
};

class BoardWatch {
public:
    virtual ~BoardWatch() = default;
    // The changes since the last call, waiting up to `waitMs` for one. Never
    // throws: a failure is `lost`. Called from one thread.
    virtual BoardChanges Next(int waitMs) = 0;
    // Tells the others the packets that this process kept (committed), for
    // the engines where others post too. Never throws: what cannot be told
    // now goes with the next call. Safe from any thread.
    virtual void Announce(const std::vector<PacketId>& packets) { (void)packets; }
};

// Reads the moderation actions recorded since the last call, every `waitMs`.
// For an engine with one writer at a time (SQLite), whose ids grow in commit
// order; posts of other processes are not followed.
std::unique_ptr<BoardWatch> WatchModerationActions(ConnectionPool::Opener open);

}  // namespace hs::server
