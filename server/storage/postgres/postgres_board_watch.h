// The boards' changes on PostgreSQL, as notifications on the channel
// hscore_boards: each server announces the packets it kept ("p" and their
// ids, comma-separated) after their commit and before their posts are
// answered, and the schema's triggers each change of a result's visibility
// or of a ban ("u" and the UID), at its commit; "r" asks every server to
// look for kept packets that it does not know (a server's first notice: the
// one before it may have stopped before telling the others of its last
// commit). A connection of its own listens,
// another announces.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "server/storage/board_watch.h"

namespace hs::server {

inline constexpr const char* kBoardChannel = "hscore_boards";

std::unique_ptr<BoardWatch> WatchPostgresNotifications(const std::string& url, std::int64_t timeoutMs);

}  // namespace hs::server
