/*
 * Reads the results from the database, either to fill the boards of BoardIndex or to answer for a
 * board or a rank directly in SQL. The board order (points descending, then receipt time, then id)
 * is written out in these queries and has to agree with the index's own order, or the two would
 * rank differently. Rows are turned into entries by column position, so a select list and the code
 * that reads it change together. The bulk load streams its rows and joins them here through maps;
 * the smaller reads let the database join.
 */
#include "server/storage/board_source.h"

#include <algorithm>
#include <unordered_map>

namespace hs::server {

namespace {

// The columns of a board's line (FillEntry), then the result's game, mode
// and visibility, of results r joined with their games g and players pl.
constexpr const char* kColumns =
    "r.id, r.uid, r.name, r.points, r.ptime, r.tstamp, r.received_utc, pl.public_id, g.name, r.mode, r.hidden";
// Inner joins: a result whose game or player row is missing drops out of every query built on
// this.
constexpr const char* kJoined =
    " FROM results r JOIN games g ON g.id = r.game_id JOIN players pl ON pl.id = r.player_id";

// A NULL reads as 0; text that does not start with a number makes std::stoll throw.
std::int64_t Int(const SqlRow& row, std::size_t column) {
    return row.at(column) ? std::stoll(*row[column]) : 0;
}
std::string Text(const SqlRow& row, std::size_t column) {
    return row.at(column) ? *row[column] : std::string();
}

// id, uid, name, points, ptime, tstamp, received_utc, public id: a line of
// a board.
void FillEntry(const SqlRow& row, BoardEntry& entry) {
    // Read by position: the first eight columns of kColumns and those of ReadBoardFrom must both
    // keep this order. The rank is not set here, since it depends on the page.
    entry.resultId = Int(row, 0);
    entry.uid = Text(row, 1);
    entry.name = Text(row, 2);
    entry.points = static_cast<std::int32_t>(Int(row, 3));
    entry.ptime = static_cast<std::int32_t>(Int(row, 4));
    entry.tstamp = Text(row, 5);
    entry.receivedUtc = Int(row, 6);
    entry.playerId = Text(row, 7);
}

// Needs a row selected with kColumns. Column 10, the hidden flag, is left to the caller, as an
// IndexedResult has no place for it.
IndexedResult ResultOf(const SqlRow& row) {
    IndexedResult r;
    FillEntry(row, r);
    r.game = Text(row, 8);
    r.mode = static_cast<std::int32_t>(Int(row, 9));
    return r;
}

std::vector<IndexedResult> ResultsOf(const std::vector<SqlRow>& rows) {
    std::vector<IndexedResult> results;
    results.reserve(rows.size());
    for (const SqlRow& row : rows) results.push_back(ResultOf(row));
    return results;
}

// Packets asked for in one statement; fewer are padded with the last.
constexpr std::size_t kPacketsPerQuery = 256;

}  // namespace

Board ReadBoardFrom(SqlConnection& db, const BoardQuery& query) {
    const TimeRange range = PeriodRange(query.period, query.nowUtc);
    // The same bounds as in BoardIndex::Read: a limit of 5000 gives at most 1000 lines, a negative
    // one gives none, and a negative offset starts at the top.
    const std::int64_t limit = std::clamp<std::int64_t>(query.limit, 0, 1000);
    const std::int64_t offset = std::max<std::int64_t>(query.offset, 0);
    // The visible results of the board, each player's best first.
    const std::string best =
        "SELECT r.id, r.uid, r.name, r.points, r.ptime, r.tstamp, r.received_utc, pl.public_id,"
        " ROW_NUMBER() OVER (PARTITION BY r.uid, r.name"
        " ORDER BY r.points DESC, r.received_utc, r.id) AS nth" +
        std::string(kJoined) +
        " WHERE g.name = $1 AND r.mode = $2 AND r.hidden = 0"
        " AND r.received_utc >= $3 AND r.received_utc < $4"
        " AND NOT EXISTS (SELECT 1 FROM bans b WHERE b.uid = r.uid)";
    // $1 to $4 belong to the shared subquery. The count runs with just these; only the page query
    // takes $5 and $6 as well.
    const std::vector<SqlValue> params{SqlValue::Text(query.game), SqlValue::Int(query.mode),
                                       SqlValue::Int(range.from), SqlValue::Int(range.to)};
    Board board;
    std::vector<SqlValue> paged = params;
    paged.push_back(SqlValue::Int(limit));
    paged.push_back(SqlValue::Int(offset));
    const std::vector<SqlRow> rows =
        db.Query("SELECT id, uid, name, points, ptime, tstamp, received_utc, public_id FROM (" + best +
                     ") best WHERE nth = 1 ORDER BY points DESC, received_utc, id LIMIT $5 OFFSET $6",
                 paged);
    // Ranks go on from the lines skipped: with an offset of 20 the first row gets rank 21.
    std::int64_t rank = offset;
    for (const SqlRow& row : rows) {
        BoardEntry entry;
        FillEntry(row, entry);
        entry.rank = ++rank;
        board.entries.push_back(std::move(entry));
    }
    // Counts the players of the whole board, not of the page, so the total is right even when the
    // offset lies past the end.
    board.total = Int(db.Query("SELECT COUNT(*) FROM (" + best + ") best WHERE nth = 1", params).at(0), 0);
    return board;
}

namespace {

// The rank of a result of these values among the visible ones of its game
// (by id) and mode.
std::int64_t RankAmong(SqlConnection& db, std::int64_t gameId, std::int64_t mode, const std::string& uid,
                       const std::string& name, std::int64_t points, std::int64_t receivedUtc, ResultId id) {
    // A player's best is ahead exactly when any of its results is, so there is no need to find
    // each best: DISTINCT counts a player with three better results once. The result's own player
    // is left out. At equal points the earlier received is ahead, and at equal times the lower id.
    // Four players ahead give rank 5.
    const std::vector<SqlRow> ahead = db.Query(
        "SELECT COUNT(*) FROM (SELECT DISTINCT o.uid, o.name FROM results o"
        " WHERE o.game_id = $1 AND o.mode = $2 AND o.hidden = 0"
        " AND NOT EXISTS (SELECT 1 FROM bans b WHERE b.uid = o.uid)"
        " AND NOT (o.uid = $3 AND o.name = $4)"
        " AND (o.points > $5 OR (o.points = $5 AND (o.received_utc < $6"
        " OR (o.received_utc = $6 AND o.id < $7))))) ahead",
        {SqlValue::Int(gameId), SqlValue::Int(mode), SqlValue::Text(uid), SqlValue::Text(name),
         SqlValue::Int(points), SqlValue::Int(receivedUtc), SqlValue::Int(id)});
    return 1 + Int(ahead.at(0), 0);
}

}  // namespace

// None for an unknown id or a hidden result. A banned UID's visible result still gets a rank,
// because only the others are checked against the bans.
std::optional<std::int64_t> RankFrom(SqlConnection& db, ResultId id) {
    const std::vector<SqlRow> target = db.Query(
        "SELECT game_id, mode, points, received_utc, uid, name, hidden FROM results WHERE id = $1",
        {SqlValue::Int(id)});
    if (target.empty() || Int(target[0], 6) != 0) return std::nullopt;
    const SqlRow& t = target[0];
    // The select's order is not that of the arguments: points and receipt time are columns 2 and
    // 3, uid and name 4 and 5.
    return RankAmong(db, Int(t, 0), Int(t, 1), Text(t, 4), Text(t, 5), Int(t, 2), Int(t, 3), id);
}

std::optional<std::int64_t> CandidateRankFrom(SqlConnection& db, const IndexedResult& candidate) {
    const std::vector<SqlRow> game = db.Query("SELECT id FROM games WHERE name = $1", {SqlValue::Text(candidate.game)});
    // A game without a row has no results yet, so the candidate would be first.
    if (game.empty()) return 1;
    // Looks for a visible result of the same player that the candidate does not beat. Equal points
    // received at the same second count too, whatever the id: against a candidate of 500 points at
    // time 1000, an own 500 at 1000 gives none, an own 500 at 1001 does not. A banned UID's
    // results are not counted, so its candidate goes on to a rank.
    const std::vector<SqlRow> own = db.Query(
        "SELECT COUNT(*) FROM results o WHERE o.game_id = $1 AND o.mode = $2 AND o.uid = $3 AND o.name = $4"
        " AND o.hidden = 0 AND NOT EXISTS (SELECT 1 FROM bans b WHERE b.uid = o.uid)"
        " AND (o.points > $5 OR (o.points = $5 AND o.received_utc <= $6))",
        {SqlValue::Int(Int(game[0], 0)), SqlValue::Int(candidate.mode), SqlValue::Text(candidate.uid),
         SqlValue::Text(candidate.name), SqlValue::Int(candidate.points), SqlValue::Int(candidate.receivedUtc)});
    if (Int(own.at(0), 0) > 0) return std::nullopt;
    // A candidate without an id carries 0 (ResultOfPost), which puts it ahead of a positive id at
    // equal points and time.
    return RankAmong(db, Int(game[0], 0), candidate.mode, candidate.uid, candidate.name, candidate.points,
                     candidate.receivedUtc, candidate.resultId);
}

// One row for each player of each game and mode, its best within the range. The extra column nth
// comes last, after those that ResultOf reads, so it shifts none of them.
std::vector<IndexedResult> LoadBestResults(SqlConnection& db, TimeRange range) {
    return ResultsOf(db.Query(
        std::string("SELECT * FROM (SELECT ") + kColumns +
            ", ROW_NUMBER() OVER (PARTITION BY r.game_id, r.mode, r.uid, r.name"
            " ORDER BY r.points DESC, r.received_utc, r.id) AS nth" +
            kJoined +
            " WHERE r.hidden = 0 AND r.received_utc >= $1 AND r.received_utc < $2"
            " AND NOT EXISTS (SELECT 1 FROM bans b WHERE b.uid = r.uid)) best WHERE nth = 1",
        {SqlValue::Int(range.from), SqlValue::Int(range.to)}));
}

BoardIndex::Build LoadBoards(SqlConnection& db, TimeRange week, TimeRange day, PacketSet& known) {
    // Has to come first. A packet kept during the later reads is then missing from `known`, and at
    // worst its results are given twice, which changes nothing. With the ids read last, a packet
    // could count as known although its results were missed.
    db.Stream("SELECT id FROM packets", {}, [&](const SqlFields& row) { known.Insert(row.Int(0)); });
    // The build drops the results of these UIDs as they are offered, so the query for the results
    // does not look at the bans.
    BoardIndex::Build build(week, day, LoadBannedUids(db));
    std::unordered_map<std::int64_t, std::string> games, publicIds;
    db.Stream("SELECT id, name FROM games", {},
              [&](const SqlFields& row) { games.emplace(row.Int(0), std::string(row.Text(1))); });
    db.Stream("SELECT id, public_id FROM players", {},
              [&](const SqlFields& row) { publicIds.emplace(row.Int(0), std::string(row.Text(1))); });
    // One result read into the same texts each time: only a result that goes
    // on a board is copied.
    IndexedResult result;
    // Neither sorted nor cut down to each player's best: the build takes results in any order and
    // sorts them itself. The columns differ from kColumns from 7 on: player id, game id, mode.
    db.Stream("SELECT id, uid, name, points, ptime, tstamp, received_utc, player_id, game_id, mode"
              " FROM results WHERE hidden = 0",
              {}, [&](const SqlFields& row) {
                  result.resultId = row.Int(0);
                  result.uid.assign(row.Text(1));
                  result.name.assign(row.Text(2));
                  result.points = static_cast<std::int32_t>(row.Int(3));
                  result.ptime = static_cast<std::int32_t>(row.Int(4));
                  result.tstamp.assign(row.Text(5));
                  result.receivedUtc = row.Int(6);
                  // A player or game not read above came with a packet
                  // kept after its id was read (the reads are not one
                  // snapshot): that packet is not in `known`, so it is
                  // loaded whole later, by its notice or the catch-up. Put
                  // on the boards now, its result would have no public id,
                  // and the whole packet given again would change nothing.
                  const auto player = publicIds.find(row.Int(7));
                  // Leaving here keeps `result` partly filled; the next row sets these fields
                  // again before anything is offered.
                  if (player == publicIds.end()) return;
                  result.playerId = player->second;
                  const auto game = games.find(row.Int(8));
                  if (game == games.end()) return;
                  result.game = game->second;
                  result.mode = static_cast<std::int32_t>(row.Int(9));
                  build.Offer(result);
              });
    // The results are only staged so far; BoardIndex::Reset puts them on the boards.
    return build;
}

std::vector<PacketId> LoadPacketIds(SqlConnection& db) {
    std::vector<PacketId> ids;
    db.Stream("SELECT id FROM packets", {}, [&](const SqlFields& row) { ids.push_back(row.Int(0)); });
    return ids;
}

// Covers every name used under the UID, in all games and modes. Bans are not checked here;
// BoardIndex::ReplacePlayer takes the ban as an argument of its own.
std::vector<IndexedResult> LoadPlayerResults(SqlConnection& db, const std::string& uid) {
    return ResultsOf(db.Query(std::string("SELECT ") + kColumns + kJoined + " WHERE r.uid = $1 AND r.hidden = 0",
                              {SqlValue::Text(uid)}));
}

// Appends to `kept`, unless it is null, the ids that exist in the database. This tells a packet
// without visible results from one that is not there.
std::vector<IndexedResult> LoadPacketResults(SqlConnection& db, const std::vector<PacketId>& packets,
                                             std::vector<PacketId>* kept) {
    // Built once, on the first call. Each round uses all 256 placeholders, so the statement's text
    // stays the same for any number of packets.
    static const std::string list = [] {
        std::string text = " IN (";
        for (std::size_t i = 1; i <= kPacketsPerQuery; ++i) text += (i > 1 ? ", $" : "$") + std::to_string(i);
        return text + ")";
    }();
    static const std::string query =
        std::string("SELECT ") + kColumns + kJoined + " WHERE r.hidden = 0 AND r.packet_id" + list;
    static const std::string keptQuery = "SELECT id FROM packets WHERE id" + list;
    std::vector<IndexedResult> results;
    for (std::size_t first = 0; first < packets.size(); first += kPacketsPerQuery) {
        std::vector<SqlValue> ids;
        // Pads the last round with the last id: of 300 packets, the second round asks for the
        // remaining 44 and repeats the last one 212 times. IN yields a row once however often its
        // id is listed. With no packets the loop is not entered, so size() - 1 cannot wrap around.
        for (std::size_t i = 0; i < kPacketsPerQuery; ++i)
            ids.push_back(SqlValue::Int(packets[std::min(first + i, packets.size() - 1)]));
        // Asked before the results: a packet that arrives between the two queries may have its
        // results returned without being listed, but is not listed with its results missed.
        if (kept)
            db.Stream(keptQuery, ids, [&](const SqlFields& row) { kept->push_back(row.Int(0)); });
        std::vector<IndexedResult> part = ResultsOf(db.Query(query, ids));
        results.insert(results.end(), part.begin(), part.end());
    }
    return results;
}

std::set<std::string> LoadBannedUids(SqlConnection& db) {
    std::set<std::string> banned;
    for (const SqlRow& row : db.Query("SELECT uid FROM bans")) banned.insert(Text(row, 0));
    return banned;
}

bool IsBanned(SqlConnection& db, const std::string& uid) {
    return !db.Query("SELECT uid FROM bans WHERE uid = $1", {SqlValue::Text(uid)}).empty();
}

// Finds hidden results as well and passes the flag on from column 10, unlike the loads above,
// which leave them out.
std::optional<StoredResult> LoadResult(SqlConnection& db, ResultId id) {
    const std::vector<SqlRow> rows = db.Query(
        std::string("SELECT ") + kColumns + kJoined + " WHERE r.id = $1", {SqlValue::Int(id)});
    if (rows.empty()) return std::nullopt;
    return StoredResult{ResultOf(rows[0]), Int(rows[0], 10) != 0};
}

}  // namespace hs::server
