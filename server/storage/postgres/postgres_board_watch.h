// The boards' changes on PostgreSQL, as the database announces them: the
// schema's triggers send a notification on the channel hscore_boards with
// each statement that keeps packets ("p" and their ids, comma-separated)
// and each change of a result's visibility or of a ban ("u" and the UID),
// delivered at commit. A connection of its own listens.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "server/storage/board_watch.h"

namespace hs::server {

inline constexpr const char* kBoardChannel = "hscore_boards";

std::unique_ptr<BoardWatch> WatchPostgresNotifications(const std::string& url, std::int64_t timeoutMs);

}  // namespace hs::server
