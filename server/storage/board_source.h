// The boards as the database holds them: a board and a rank asked of the
// database itself (for a period that the boards in memory do not hold), and
// what the index in memory (board_index.h) is loaded from, and reloaded from
// after a change that it cannot follow by itself (moderation, a new day or
// week). Visible results are those with hidden = 0; the banned UIDs' are
// left out.
#pragma once

#include <optional>
#include <set>
#include <string>
#include <vector>

#include "server/storage/board_index.h"
#include "server/storage/board_period.h"
#include "server/storage/packet_set.h"
#include "server/storage/sql_connection.h"

namespace hs::server {

// One best visible result per player (UID + name) in a game's mode and
// period, by points (highest first), then the earlier received, then the
// lower id.
Board ReadBoardFrom(SqlConnection& db, const BoardQuery& query);

// A result's rank among the visible results of its game and mode: one more
// than the other players (UID + name) with a visible result ahead of it.
// Its own player's ban is left out, so that a banned machine sees the rank
// it would have. None for a hidden result or none at all.
std::optional<std::int64_t> RankFrom(SqlConnection& db, ResultId id);

// The rank that a result of the candidate's values would have among the
// visible results of its game and mode (its id: one above every kept, so
// that it comes after the equal ones kept), its own player's ban left out;
// none when its player's own visible best is ahead of it.
std::optional<std::int64_t> CandidateRankFrom(SqlConnection& db, const IndexedResult& candidate);

// Each player's best visible result of each game and mode received in the
// range, banned UIDs left out.
std::vector<IndexedResult> LoadBestResults(SqlConnection& db, TimeRange range);

// Every board anew for the current week and day, from one read of each
// table, streamed: the ids of the packets kept (into `known`, read first, so
// that every packet there has its results among those read after), the
// banned UIDs, the games, the players' public ids, and every visible result
// (but those of a game or player kept after these were read: their packets
// are not in `known`, and are loaded later as such).
BoardIndex::Build LoadBoards(SqlConnection& db, TimeRange week, TimeRange day, PacketSet& known);

// The ids of every packet kept.
std::vector<PacketId> LoadPacketIds(SqlConnection& db);

// Every visible result of a UID, in every game.
std::vector<IndexedResult> LoadPlayerResults(SqlConnection& db, const std::string& uid);

// The visible results of these packets; `kept` (when given) gets those of
// them that are kept (a notice of another database's may name one that is
// not, or not yet).
std::vector<IndexedResult> LoadPacketResults(SqlConnection& db, const std::vector<PacketId>& packets,
                                             std::vector<PacketId>* kept = nullptr);

std::set<std::string> LoadBannedUids(SqlConnection& db);
bool IsBanned(SqlConnection& db, const std::string& uid);

// A result with its visibility; none when there is no such result.
struct StoredResult {
    IndexedResult result;
    bool hidden = false;
};
std::optional<StoredResult> LoadResult(SqlConnection& db, ResultId id);

}  // namespace hs::server
