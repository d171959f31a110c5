#include "server/storage/packet_writer.h"

#include <algorithm>
#include <chrono>
#include <iterator>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <tuple>

#include "server/storage/score_store.h"
#include "server/storage/shown_state.h"
#include "server/storage/sql_connection.h"
#include "server/storage/sql_dialect.h"
#include "server/storage/sql_transaction.h"
#include "server/storage/statement_texts.h"
#include "server/storage/stored_text.h"
#include "server/weighing/review_rules.h"

namespace hs::server {

namespace {

void CheckTexts(const PacketRecord& packet) {
    auto check = [](const std::string& text, const char* what) {
        if (!IsStorableText(text)) throw StoreError(std::string("the packet's ") + what + " is not UTF-8 text");
    };
    check(packet.digest, "digest");
    check(packet.game, "game");
    check(packet.clientAddress, "client address");
    check(packet.uid, "UID");
    check(packet.gameVer, "GAMEVER");
    check(packet.gameId, "GAMEID");
    for (const WeighedResult& result : packet.results) {
        const ResultFields& f = result.fields;
        for (const std::string* text : {&f.name, &f.tstamp, &f.pstat, &f.tstat, &f.lstat, &f.sstat, &f.llstat}) {
            check(*text, "score text");
        }
        for (const std::string& reason : result.reasons) check(reason, "reason");
    }
    if (packet.digest.empty()) throw StoreError("the packet has no digest");
}

std::int64_t IdOf(const std::vector<SqlRow>& rows) {
    if (rows.empty() || rows[0].empty() || !rows[0][0]) throw StoreError("the database gave no id");
    return std::stoll(*rows[0][0]);
}

std::int64_t IntOf(const SqlRow& row, std::size_t column) {
    if (row.size() <= column || !row[column]) throw StoreError("the database gave no value");
    return std::stoll(*row[column]);
}

// The most rows of one multi-row INSERT: a batch's table in one statement
// or a few (a batch of 64 posts of 4 scores in four), and at most 64 shapes
// of each statement for a connection to keep prepared (each result takes 30
// parameters; SQLite takes 32766 in one statement, PostgreSQL 65535).
constexpr std::size_t kRowsPerInsert = 64;

// How often a batch's transaction is run when it keeps losing to another
// writer's (each time PostgreSQL's deadlock check, a second, chose it).
constexpr int kConflictAttempts = 5;

// "($1, ..., $k), ($k+1, ...)...": `rows` tuples of `columns` parameters,
// made once for each shape.
const std::string& Tuples(std::size_t rows, std::size_t columns) {
    static std::mutex mutex;
    static std::map<std::pair<std::size_t, std::size_t>, std::string> made;
    std::lock_guard<std::mutex> lock(mutex);
    std::string& text = made[{rows, columns}];
    if (text.empty()) {
        std::size_t n = 0;
        for (std::size_t r = 0; r < rows; ++r) {
            text += r ? ", (" : "(";
            for (std::size_t c = 0; c < columns; ++c) text += (c ? ", $" : "$") + std::to_string(++n);
            text += ")";
        }
    }
    return text;  // a map's element stays where it is
}

// Runs `head VALUES (...), (...) tail` over the rows and gives back the rows
// that the statements answer (RETURNING), at most kRowsPerInsert rows a
// statement.
std::vector<SqlRow> InsertRows(SqlConnection& db, const std::string& head, const std::string& tail,
                               std::size_t columns, std::vector<std::vector<SqlValue>> rows) {
    std::vector<SqlRow> answered;
    std::size_t first = 0;
    while (first < rows.size()) {
        const std::size_t count = std::min(kRowsPerInsert, rows.size() - first);
        std::vector<SqlValue> values;
        values.reserve(count * columns);
        for (std::size_t r = first; r < first + count; ++r)
            values.insert(values.end(), std::make_move_iterator(rows[r].begin()),
                          std::make_move_iterator(rows[r].end()));
        std::vector<SqlRow> part = db.Query(head + " VALUES " + Tuples(count, columns) + tail, values);
        answered.insert(answered.end(), std::make_move_iterator(part.begin()), std::make_move_iterator(part.end()));
        first += count;
    }
    return answered;
}

// The state of a kept play's first result, which its copies sent again take.
struct PlayState {
    std::string uid;
    StoredVerdict verdict = StoredVerdict::Accepted;
    bool hidden = false;
    ReviewState review = ReviewState::None;
    std::string reviewNote;
};

// A play of a machine and name as it comes again: the machine, the game
// and every field that the search for the same play compares
// (SqlScoreStore::FindSamePlays).
using PlayKey = std::tuple<std::string, std::int64_t, std::int32_t, std::string, std::int32_t, std::string,
                           std::int32_t, std::int32_t, std::int32_t, std::int32_t, std::string, std::string,
                           std::string, std::string, std::string>;

PlayKey KeyOf(const std::string& uid, std::int64_t gameId, const ResultFields& f) {
    return {uid, gameId, f.mode, f.name, f.points, f.tstamp, f.ptime, f.mknum, f.kknum, f.mlen,
            f.pstat, f.tstat, f.lstat, f.sstat, f.llstat};
}

// The first kept results of the batch's plays that the score service found
// none of, read with the machines' rows held: two packets of one machine
// sent at the same moment both carry a play that neither found kept when
// its post was weighed. A machine's results are written only with its row
// held (below), so what another writer kept of it shows now, and nothing
// kept later can come before. Each play a search of the machine and
// name's results (results_player); a post's plays found by the service
// (most of a game's table) are not looked up again.
std::map<PlayKey, ResultId> KeptPlays(SqlConnection& db, const std::set<PlayKey>& plays) {
    constexpr std::size_t kPlaysPerQuery = 16;
    constexpr std::size_t kColumns = 15;
    static StatementTexts query([](std::size_t count) {  // by the number of plays asked
        std::string sql;
        for (std::size_t i = 0; i < count; ++i) {
            // Each play a SELECT of its own, each planned on its own (one
            // OR of them all was read along (game_id, mode) by SQLite): a
            // search of results_player on its first four columns.
            const auto at = [&](std::size_t column) { return " $" + std::to_string(i * kColumns + column + 1); };
            sql += std::string(i ? " UNION ALL " : "") +
                   "SELECT id, uid, game_id, mode, name, points, tstamp, ptime, mknum, kknum, mlen, pstat, tstat,"
                   " lstat, sstat, llstat FROM results WHERE same_play_of = 0 AND uid =" + at(0) +
                   " AND game_id =" + at(1) + " AND mode =" + at(2) + " AND name =" + at(3) + " AND points =" + at(4) +
                   " AND tstamp =" + at(5) + " AND ptime =" + at(6) + " AND mknum =" + at(7) + " AND kknum =" + at(8) +
                   " AND mlen =" + at(9) + " AND pstat =" + at(10) + " AND tstat =" + at(11) + " AND lstat =" + at(12) +
                   " AND sstat =" + at(13) + " AND llstat =" + at(14);
        }
        return sql;
    });
    std::map<PlayKey, ResultId> found;
    std::vector<SqlValue> values;
    std::size_t count = 0;
    const auto ask = [&] {
        for (const SqlRow& row : db.Query(query.Of(count), values)) {
            const PlayKey key{row.at(1).value_or(""), IntOf(row, 2), static_cast<std::int32_t>(IntOf(row, 3)),
                              row.at(4).value_or(""), static_cast<std::int32_t>(IntOf(row, 5)), row.at(6).value_or(""),
                              static_cast<std::int32_t>(IntOf(row, 7)), static_cast<std::int32_t>(IntOf(row, 8)),
                              static_cast<std::int32_t>(IntOf(row, 9)), static_cast<std::int32_t>(IntOf(row, 10)),
                              row.at(11).value_or(""), row.at(12).value_or(""), row.at(13).value_or(""),
                              row.at(14).value_or(""), row.at(15).value_or("")};
            const ResultId id = IntOf(row, 0);
            auto [at, fresh] = found.emplace(key, id);
            if (!fresh) at->second = std::min(at->second, id);
        }
        values.clear();
        count = 0;
    };
    for (const PlayKey& key : plays) {
        const auto& [uid, gameId, mode, name, points, tstamp, ptime, mknum, kknum, mlen, pstat, tstat, lstat, sstat,
                     llstat] = key;
        for (SqlValue value : {SqlValue::Text(uid), SqlValue::Int(gameId), SqlValue::Int(mode), SqlValue::Text(name),
                               SqlValue::Int(points), SqlValue::Text(tstamp), SqlValue::Int(ptime), SqlValue::Int(mknum),
                               SqlValue::Int(kknum), SqlValue::Int(mlen), SqlValue::Text(pstat), SqlValue::Text(tstat),
                               SqlValue::Text(lstat), SqlValue::Text(sstat), SqlValue::Text(llstat)})
            values.push_back(std::move(value));
        if (++count == kPlaysPerQuery) ask();
    }
    if (count) ask();
    return found;
}

// The states of the first results that the batch's copies name, read after
// the batch holds its machines' rows: a moderator's decision of a play
// (sql_score_store.cpp) takes the machine's row first, so that a copy comes
// with the play's state before the decision or after it, never between.
std::map<ResultId, PlayState> PlayStates(SqlConnection& db, std::vector<ResultId> ids) {
    constexpr std::size_t kIdsPerQuery = 64;
    std::sort(ids.begin(), ids.end());
    ids.erase(std::unique(ids.begin(), ids.end()), ids.end());
    std::map<ResultId, PlayState> states;
    for (std::size_t from = 0; from < ids.size(); from += kIdsPerQuery) {
        std::string sql = "SELECT id, uid, verdict, hidden, review, review_note FROM results WHERE id IN (";
        std::vector<SqlValue> values;
        for (std::size_t i = 0; i < kIdsPerQuery; ++i) {  // fewer: the last again
            sql += (i ? ", $" : "$") + std::to_string(i + 1);
            values.push_back(SqlValue::Int(ids[std::min(from + i, ids.size() - 1)]));
        }
        for (const SqlRow& row : db.Query(sql + ")", values)) {
            PlayState& state = states[IntOf(row, 0)];
            state.uid = row.at(1).value_or("");
            state.verdict = VerdictFromName(row.at(2).value_or("")).value_or(StoredVerdict::Flagged);
            state.hidden = IntOf(row, 3) != 0;
            state.review = ReviewFromName(row.at(4).value_or(""));
            state.reviewNote = row.at(5).value_or("");
        }
    }
    return states;
}

// The names of machines on boards, for the limit of names per machine:
// the names each machine has on a board (kept before, read a name at a
// time, then those of the batch so far).
// A name is within the limit when it is one of the machine's first names on
// the board (by its first result), or when a moderator accepted a result of
// it there.
class NameLimit {
public:
    using Machine = std::pair<std::string, std::int64_t>;  // UID, game

    // `machines`: the machines of the batch whose names are limited, each
    // with the most names of its game.
    NameLimit(SqlConnection& db, const std::map<Machine, std::int64_t>& machines) {
        // game, UID, mode, the name's first result, name, whether a moderator accepted one
        std::vector<std::tuple<std::int64_t, std::string, std::int32_t, std::int64_t, std::string, bool>> kept;
        for (const auto& [machine, most] : machines) {
            limited_.insert(machine);
            const auto& [uid, gameId] = machine;
            std::set<std::pair<std::int32_t, std::string>> accepted;
            for (const SqlRow& row : db.Query(AcceptedQuery(), {SqlValue::Text(uid), SqlValue::Int(gameId)}))
                accepted.emplace(static_cast<std::int32_t>(IntOf(row, 0)), row.at(1).value_or(""));
            // Name after name along the index (mode, name, id): each name's
            // first entry is its first result. A machine of very many names
            // is read in one pass over its entries of the index instead.
            std::vector<std::tuple<std::int32_t, std::int64_t, std::string>> found;  // mode, first result, name
            std::int64_t mode = -1;
            std::string name;
            bool all = false;
            while (found.size() < kNamesLookedUp) {
                const std::vector<SqlRow> next = db.Query(
                    NextNameQuery(), {SqlValue::Text(uid), SqlValue::Int(gameId), SqlValue::Int(mode), SqlValue::Text(name)});
                if (next.empty()) {
                    all = true;
                    break;
                }
                mode = IntOf(next[0], 0);
                name = next[0].at(1).value_or("");
                found.emplace_back(static_cast<std::int32_t>(mode), IntOf(next[0], 2), name);
            }
            if (!all) {
                found.clear();
                for (const SqlRow& row : db.Query(AllNamesQuery(), {SqlValue::Text(uid), SqlValue::Int(gameId)}))
                    found.emplace_back(static_cast<std::int32_t>(IntOf(row, 0)), IntOf(row, 2), row.at(1).value_or(""));
            }
            for (auto& [board, first, text] : found) {
                const bool let = accepted.count({board, text}) != 0;
                kept.emplace_back(gameId, uid, board, first, std::move(text), let);
            }
        }
        std::sort(kept.begin(), kept.end());  // each board's names by their first results
        for (const auto& [gameId, uid, mode, first, name, accepted] : kept) {
            (void)first;
            const auto most = machines.find(Machine(uid, gameId));
            if (most == machines.end()) continue;
            Names& names = boards_[Board(uid, gameId, mode)];
            names.all.insert(name);
            if (names.first < most->second) {
                ++names.first;
                names.within.insert(name);
            } else if (accepted) {
                names.within.insert(name);
            }
        }
    }

    // Leaves in `machines` only those that may have more names on a board
    // than their game's most: the machines with more names in all (every
    // game's, `players`' names and those of the batch) than that. Most
    // machines have a name or two; this reads only their names (the key of
    // player_names), not their results.
    static void KeepOnlyTheMany(SqlConnection& db, const std::map<std::string, std::int64_t>& playerIds,
                                std::map<std::int64_t, std::set<std::string>> names,
                                std::map<Machine, std::int64_t>& machines) {
        std::vector<std::int64_t> players;
        for (const auto& [player, batch] : names) players.push_back(player);
        for (std::size_t from = 0; from < players.size(); from += kUidsPerQuery) {
            std::vector<SqlValue> values;
            for (std::size_t i = 0; i < kUidsPerQuery; ++i)  // fewer: the last again
                values.push_back(SqlValue::Int(players[std::min(from + i, players.size() - 1)]));
            for (const SqlRow& row : db.Query(NamesQuery(), values)) names[IntOf(row, 0)].insert(row.at(1).value_or(""));
        }
        for (auto at = machines.begin(); at != machines.end();) {
            const auto player = playerIds.find(at->first.first);
            const bool few = player != playerIds.end() &&
                             static_cast<std::int64_t>(names[player->second].size()) <= at->second;
            at = few ? machines.erase(at) : std::next(at);
        }
    }

    // 0 when the name is within the limit on the board (and counts from now
    // on); else the number of the machine's names there, this one with them.
    // A machine not given to the constructor is within.
    std::int64_t Beyond(const std::string& uid, std::int64_t gameId, std::int32_t mode, const std::string& name,
                        std::int64_t most) {
        if (!limited_.count(Machine(uid, gameId))) return 0;
        Names& names = boards_[Board(uid, gameId, mode)];
        if (names.within.count(name)) return 0;
        names.all.insert(name);
        if (names.first < most) {
            ++names.first;
            names.within.insert(name);
            return 0;
        }
        return static_cast<std::int64_t>(names.all.size());
    }

private:
    struct Names {
        std::set<std::string> all;
        std::set<std::string> within;
        std::int64_t first = 0;  // the first names, within the limit
    };
    using Board = std::tuple<std::string, std::int64_t, std::int32_t>;  // UID, game, mode

    static constexpr std::size_t kUidsPerQuery = 64;
    // The most names of a machine read one look-up each.
    static constexpr std::size_t kNamesLookedUp = 32;
    // The machine's first name on a board of the game after (mode, name).
    static const char* NextNameQuery() {
        return "SELECT mode, name, id FROM results WHERE uid = $1 AND game_id = $2 AND (mode, name) > ($3, $4)"
               " ORDER BY mode, name, id LIMIT 1";
    }
    // Every name of the machine on each board of the game, with its first result.
    static const char* AllNamesQuery() {
        return "SELECT mode, name, MIN(id) FROM results WHERE uid = $1 AND game_id = $2 GROUP BY mode, name";
    }
    // The machine's names of which a moderator accepted a result, by board.
    static const char* AcceptedQuery() {
        return "SELECT DISTINCT mode, name FROM results WHERE uid = $1 AND game_id = $2 AND review = 'accepted'";
    }
    static const std::string& NamesQuery() {
        static const std::string text = [] {
            std::string sql = "SELECT player_id, name FROM player_names WHERE player_id IN (";
            for (std::size_t i = 0; i < kUidsPerQuery; ++i) sql += (i ? ", $" : "$") + std::to_string(i + 1);
            return sql + ")";
        }();
        return text;
    }

    std::set<Machine> limited_;
    std::map<Board, Names> boards_;
};

// Writes the packets `group` of `packets` (texts checked) in a few multi-row
// statements, one or two a table; the answers go to `writes`. A digest kept
// before, or twice in the group, is stored once: its other packets are
// reposts.
void WriteGroup(SqlConnection& db, const std::vector<const PacketRecord*>& packets,
                const std::vector<std::size_t>& group, std::vector<PacketWrite>& writes) {
    std::map<std::string, std::int64_t> gameIds;
    for (const std::size_t i : group) gameIds.emplace(packets[i]->game, 0);
    for (auto& [name, id] : gameIds) {
        db.Query("INSERT INTO games (name) VALUES ($1) ON CONFLICT (name) DO NOTHING", {SqlValue::Text(name)});
        id = IdOf(db.Query("SELECT id FROM games WHERE name = $1", {SqlValue::Text(name)}));
    }

    // Each digest's first packet of the group in each game (a packet is
    // unique within its game).
    std::map<std::pair<std::int64_t, std::string>, std::size_t> byDigest;
    std::vector<std::vector<SqlValue>> packetRows;
    for (const std::size_t i : group) {
        writes[i] = PacketWrite{};
        const PacketRecord& p = *packets[i];
        if (!byDigest.emplace(std::make_pair(gameIds.at(p.game), p.digest), i).second) continue;
        packetRows.push_back({SqlValue::Text(p.digest), SqlValue::Int(gameIds.at(p.game)),
                              SqlValue::Int(p.receivedUtc), SqlValue::Text(p.clientAddress), SqlValue::Text(p.uid),
                              SqlValue::Text(p.gameVer), SqlValue::Text(p.gameId), SqlValue::Int(p.sizeBytes)});
    }
    // The packets kept now, by digest (the others were kept before).
    std::vector<std::size_t> kept;
    for (const SqlRow& row :
         InsertRows(db,
                    "INSERT INTO packets (digest, game_id, received_utc, client_address, uid, game_ver,"
                    " game_ident, size_bytes)",
                    " ON CONFLICT (game_id, digest) DO NOTHING RETURNING id, digest, game_id", 8,
                    std::move(packetRows))) {
        if (row.size() < 3 || !row[1]) throw StoreError("the database gave no digest");
        const auto found = byDigest.find(std::make_pair(IntOf(row, 2), *row[1]));
        if (found == byDigest.end()) throw StoreError("the database gave a digest not written");
        writes[found->second].stored = true;
        writes[found->second].packetId = IntOf(row, 0);
        kept.push_back(found->second);
    }
    if (kept.empty()) return;
    std::sort(kept.begin(), kept.end());

    // One row a machine: seen first and last over its packets kept now.
    std::map<std::string, std::pair<std::int64_t, std::int64_t>> seen;
    for (const std::size_t i : kept) {
        const PacketRecord& p = *packets[i];
        auto [at, fresh] = seen.emplace(p.uid, std::make_pair(p.receivedUtc, p.receivedUtc));
        if (!fresh) {
            at->second.first = std::min(at->second.first, p.receivedUtc);
            at->second.second = std::max(at->second.second, p.receivedUtc);
        }
    }
    std::map<std::string, std::string> publicIds;  // the machines' public ids as given
    for (const std::size_t i : kept)
        if (!packets[i]->playerId.empty()) publicIds.emplace(packets[i]->uid, packets[i]->playerId);
    std::vector<std::vector<SqlValue>> playerRows;
    for (const auto& [uid, times] : seen) {
        const auto id = publicIds.find(uid);
        playerRows.push_back({SqlValue::Text(uid), SqlValue::Int(times.first), SqlValue::Int(times.second),
                              SqlValue::Text(id == publicIds.end() ? std::string() : id->second)});
    }
    // A machine keeps the public id it has. The row's lock, held to the
    // commit, keeps the posts of one machine from counting its names on a
    // board at the same time (below).
    std::map<std::string, std::int64_t> playerIds;
    for (const SqlRow& row : InsertRows(
             db, "INSERT INTO players (uid, first_seen_utc, last_seen_utc, public_id)",
             " ON CONFLICT (uid) DO UPDATE SET last_seen_utc = CASE"
             " WHEN excluded.last_seen_utc > players.last_seen_utc THEN excluded.last_seen_utc"
             " ELSE players.last_seen_utc END,"
             " public_id = CASE WHEN players.public_id = '' THEN excluded.public_id ELSE players.public_id END"
             " RETURNING id, uid, public_id",
             4, std::move(playerRows))) {
        if (row.size() < 3 || !row[1]) throw StoreError("the database gave no UID");
        playerIds[*row[1]] = IntOf(row, 0);
        publicIds[*row[1]] = row[2].value_or("");
    }
    if (playerIds.size() != seen.size()) throw StoreError("the database gave another number of players");
    std::map<NameLimit::Machine, std::int64_t> limited;
    std::map<std::int64_t, std::set<std::string>> batchNames;  // by player: the names its results of the batch use
    for (const std::size_t i : kept) {
        const PacketRecord& p = *packets[i];
        if (p.maxNamesPerMachine <= 0) continue;
        limited[{p.uid, gameIds.at(p.game)}] = p.maxNamesPerMachine;
        for (const WeighedResult& result : p.results)
            if (result.verdict != StoredVerdict::Rejected) batchNames[playerIds.at(p.uid)].insert(result.fields.name);
    }
    NameLimit::KeepOnlyTheMany(db, playerIds, batchNames, limited);
    NameLimit names(db, limited);

    // Each result's play: its first result kept before (found by the score
    // service, or now under the machines' rows), or an earlier result of
    // the batch, or none (the first of its play).
    // Looked up again only where a second first would be a second entry of
    // the review queue: a result held by the rules, or one of a machine
    // whose names may be held here. Two first copies of a play the rules
    // accept are both shown, as one result of the player on each board;
    // the one writer of a SQLite file spends no statement on them (almost
    // every post's new result).
    std::set<PlayKey> unknown;
    for (const std::size_t i : kept) {
        const PacketRecord& packet = *packets[i];
        const NameLimit::Machine machine(packet.uid, gameIds.at(packet.game));
        const bool namesHeld = limited.count(machine) != 0;
        for (const WeighedResult& result : packet.results)
            if (result.samePlayOf == 0 && (result.verdict == StoredVerdict::Flagged ||
                                           (namesHeld && result.verdict != StoredVerdict::Rejected)))
                unknown.insert(KeyOf(packet.uid, machine.second, result.fields));
    }
    const std::map<PlayKey, ResultId> keptPlays = KeptPlays(db, unknown);
    std::vector<ResultId> firstIds;
    for (const auto& [key, id] : keptPlays) firstIds.push_back(id);
    for (const std::size_t i : kept)
        for (const WeighedResult& result : packets[i]->results)
            if (result.verdict != StoredVerdict::Rejected && result.samePlayOf != 0) firstIds.push_back(result.samePlayOf);
    const std::map<ResultId, PlayState> plays = PlayStates(db, std::move(firstIds));
    // A play first kept by this batch: where its result is (writes[packet].
    // scores[score]) and the state it is given. Its copies in the batch are
    // written after it, when its id is known.
    struct BatchFirst {
        std::size_t packet = 0, score = 0;
        PlayState state;
    };
    struct BatchCopy {
        std::size_t row = 0, packet = 0, score = 0;
        const BatchFirst* first = nullptr;
        std::vector<std::string> held;
    };
    std::map<PlayKey, BatchFirst> batchFirsts;
    std::vector<BatchCopy> batchCopies;
    const auto again = [](ResultId first) {
        return std::string(kRuleAgain) + ": the same play as result " + std::to_string(first) +
               " of this machine and name, sent again: decided with it";
    };

    std::map<std::pair<std::int64_t, std::string>, std::int64_t> firstSeen;  // (player, name)
    std::vector<std::vector<SqlValue>> rejections, results, copies;
    std::map<std::pair<PacketId, std::int32_t>, std::pair<std::size_t, std::size_t>> resultAt;  // writes[i].scores[j]
    for (const std::size_t i : kept) {
        const PacketRecord& packet = *packets[i];
        PacketWrite& write = writes[i];
        const std::int64_t gameId = gameIds.at(packet.game);
        const std::int64_t playerId = playerIds.at(packet.uid);
        write.playerId = publicIds.at(packet.uid);
        for (std::size_t position = 0; position < packet.results.size(); ++position) {
            const WeighedResult& result = packet.results[position];
            const ResultFields& f = result.fields;
            StoredVerdict verdict = result.verdict;
            std::vector<std::string> held = result.reasons;
            if (verdict != StoredVerdict::Rejected && packet.maxNamesPerMachine > 0) {
                const std::int64_t count = names.Beyond(packet.uid, gameId, f.mode, f.name, packet.maxNamesPerMachine);
                if (count > 0) {
                    verdict = StoredVerdict::Flagged;
                    held.push_back(std::string(kRuleNames) + ": " + std::to_string(count) +
                                   " names of this machine on this board, more than " +
                                   std::to_string(packet.maxNamesPerMachine));
                }
            }
            // A play sent again takes its first result's state: it waits
            // with it, or follows the moderator's decision (or the rules'
            // acceptance) of it; its own rules' reasons are kept beside.
            bool hidden = verdict == StoredVerdict::Flagged;
            ReviewState review = hidden ? ReviewState::Pending : ReviewState::None;
            std::string reviewNote;
            ResultId samePlayOf = 0;
            const PlayState* first = nullptr;
            const BatchFirst* batchFirst = nullptr;
            PlayKey key;
            if (verdict != StoredVerdict::Rejected) {
                key = KeyOf(packet.uid, gameId, f);
                ResultId known = result.samePlayOf;
                if (known == 0)
                    if (const auto found = keptPlays.find(key); found != keptPlays.end()) known = found->second;
                const auto play = known ? plays.find(known) : plays.end();
                if (play != plays.end() && play->second.uid == packet.uid) {
                    samePlayOf = known;
                    first = &play->second;
                } else if (const auto earlier = batchFirsts.find(key); earlier != batchFirsts.end()) {
                    batchFirst = &earlier->second;
                    first = &batchFirst->state;
                }
            }
            if (first) {
                verdict = first->verdict;
                hidden = first->hidden;
                review = first->review;
                reviewNote = first->reviewNote;
                if (verdict == StoredVerdict::Accepted) held.clear();
                else if (samePlayOf != 0) held.push_back(again(samePlayOf));
            } else if (verdict != StoredVerdict::Rejected) {
                batchFirsts.emplace(key, BatchFirst{i, write.scores.size(),
                                                    PlayState{packet.uid, verdict, hidden, review, reviewNote}});
            }
            const std::string reasons = JoinReasons(held);
            ScoreOutcome score;
            score.position = static_cast<std::int32_t>(position);
            score.name = f.name;
            score.points = f.points;
            score.mode = f.mode;
            score.verdict = verdict;
            score.reasons = SplitReasons(reasons);  // as read back
            // What the player is told, and what the boards in memory take:
            // what the player sees of it (a copy of a decided play: the
            // decision).
            if (verdict != StoredVerdict::Rejected) AnswerAsShown(score, hidden, review);
            write.scores.push_back(std::move(score));
            if (verdict == StoredVerdict::Rejected) {
                rejections.push_back({SqlValue::Int(write.packetId), SqlValue::Int(static_cast<std::int64_t>(position)),
                                      SqlValue::Text(f.name), SqlValue::Int(f.points), SqlValue::Int(f.mode),
                                      SqlValue::Text(reasons)});
                continue;
            }
            auto [name, fresh] = firstSeen.emplace(std::make_pair(playerId, f.name), packet.receivedUtc);
            if (!fresh) name->second = std::min(name->second, packet.receivedUtc);
            resultAt[{write.packetId, static_cast<std::int32_t>(position)}] = {i, write.scores.size() - 1};
            if (batchFirst)
                batchCopies.push_back(BatchCopy{copies.size(), i, write.scores.size() - 1, batchFirst, std::move(held)});
            // Hidden: off the boards (a flagged one waits for a moderator).
            (batchFirst ? copies : results)
                .push_back({SqlValue::Int(write.packetId), SqlValue::Int(static_cast<std::int64_t>(position)),
                            SqlValue::Int(gameId), SqlValue::Int(playerId), SqlValue::Text(packet.uid),
                            SqlValue::Int(packet.receivedUtc), SqlValue::Text(f.name), SqlValue::Int(f.points),
                            SqlValue::Int(f.mode), SqlValue::Int(f.ptime), SqlValue::Int(f.mknum),
                            SqlValue::Int(f.kknum), SqlValue::Int(f.mlen), SqlValue::Int(f.psp),
                            SqlValue::Int(f.ran), SqlValue::Int(f.rin), SqlValue::Int(f.rdl), SqlValue::Int(f.rex),
                            SqlValue::Text(f.tstamp), SqlValue::Text(f.pstat), SqlValue::Text(f.tstat),
                            SqlValue::Text(f.lstat), SqlValue::Text(f.sstat), SqlValue::Text(f.llstat),
                            SqlValue::Text(VerdictName(verdict)), SqlValue::Text(reasons),
                            SqlValue::Int(hidden ? 1 : 0), SqlValue::Text(ReviewName(review)), SqlValue::Text(reviewNote),
                            SqlValue::Int(samePlayOf)});
        }
    }
    std::vector<std::vector<SqlValue>> nameRows;
    for (const auto& [key, first] : firstSeen)
        nameRows.push_back({SqlValue::Int(key.first), SqlValue::Text(key.second), SqlValue::Int(first)});
    InsertRows(db, "INSERT INTO rejections (packet_id, position, name, points, mode, reasons)", "", 6,
               std::move(rejections));
    InsertRows(db, "INSERT INTO player_names (player_id, name, first_seen_utc)",
               " ON CONFLICT (player_id, name) DO NOTHING", 3, std::move(nameRows));
    std::size_t ids = 0;
    const auto insertResults = [&](std::vector<std::vector<SqlValue>> rows) {
        for (const SqlRow& row : InsertRows(
                 db,
                 "INSERT INTO results (packet_id, position, game_id, player_id, uid, received_utc, name,"
                 " points, mode, ptime, mknum, kknum, mlen, psp, ran, rin, rdl, rex, tstamp, pstat,"
                 " tstat, lstat, sstat, llstat, verdict, reasons, hidden, review, review_note, same_play_of)",
                 " RETURNING id, packet_id, position", 30, std::move(rows))) {
            const auto at = resultAt.find({IntOf(row, 1), static_cast<std::int32_t>(IntOf(row, 2))});
            if (at == resultAt.end()) throw StoreError("the database gave a result not written");
            writes[at->second.first].scores[at->second.second].resultId = IntOf(row, 0);
            ++ids;
        }
    };
    insertResults(std::move(results));
    // The copies of plays first kept now, naming their first results.
    constexpr std::size_t kReasonsColumn = 25, kSamePlayColumn = 29;
    for (BatchCopy& copy : batchCopies) {
        const std::optional<ResultId> first = writes[copy.first->packet].scores[copy.first->score].resultId;
        if (!first) throw StoreError("the database gave no id of a play's first result");
        if (copy.first->state.verdict != StoredVerdict::Accepted) copy.held.push_back(again(*first));
        const std::string reasons = JoinReasons(copy.held);
        copies[copy.row][kReasonsColumn] = SqlValue::Text(reasons);
        copies[copy.row][kSamePlayColumn] = SqlValue::Int(*first);
        ScoreOutcome& score = writes[copy.packet].scores[copy.score];
        score.reasons = SplitReasons(reasons);
        AnswerAsShown(score, copy.first->state.hidden, copy.first->state.review);
    }
    insertResults(std::move(copies));
    if (ids != resultAt.size()) throw StoreError("the database gave another number of results");
}

}  // namespace

std::vector<PacketWrite> WritePackets(SqlConnection& db, const SqlDialect& dialect,
                                      const std::vector<const PacketRecord*>& packets, WriteTiming* timing) {
    std::vector<PacketWrite> writes(packets.size());
    std::vector<std::size_t> storable;  // the packets whose texts the database takes
    for (std::size_t i = 0; i < packets.size(); ++i) {
        try {
            CheckTexts(*packets[i]);
            storable.push_back(i);
        } catch (const StoreError&) {
            writes[i].error = std::current_exception();
        }
    }
    if (storable.empty()) return writes;

    // A batch in which the database refuses nothing, the usual one, goes in
    // one pass, each table's rows of every packet together. When it fails,
    // the whole batch again, each packet on its own behind a savepoint, so
    // that one the database refuses leaves the others kept. The digests
    // keep a packet that the first pass may have committed after all (a
    // lost answer to its COMMIT) from being stored twice: the second pass
    // finds it kept. A transaction that lost to another writer's (a
    // deadlock: PostgreSQL) kept nothing and runs again, the same pass.
    using Clock = std::chrono::steady_clock;
    Clock::time_point start = Clock::now();
    Clock::time_point written = start - Clock::duration(1);  // before `start`: not yet
    // The time of a pass so far: its statements until `written`, then its
    // COMMIT; the next pass starts now.
    auto account = [&] {
        const Clock::time_point end = Clock::now();
        if (timing) {
            if (written < start) written = end;  // failed before its COMMIT
            timing->statements += std::chrono::duration<double>(written - start).count();
            timing->commit += std::chrono::duration<double>(end - written).count();
        }
        start = Clock::now();
        written = start - Clock::duration(1);
    };
    // Runs a pass until it does not lose to another writer (or too often).
    auto pass = [&](auto&& work) {
        for (int attempt = 1;; ++attempt) {
            try {
                InTransaction(db, dialect.beginWrite, [&] {
                    work();
                    written = Clock::now();
                    return 0;
                });
                account();
                return;
            } catch (const StoreConflict&) {
                account();
                if (attempt >= kConflictAttempts) throw;
            } catch (...) {
                account();
                throw;
            }
        }
    };
    try {
        pass([&] { WriteGroup(db, packets, storable, writes); });
    } catch (const StoreConflict&) {
        throw;
    } catch (const StoreError&) {
        pass([&] {
            for (const std::size_t i : storable) {
                db.Execute("SAVEPOINT packet");
                try {
                    WriteGroup(db, packets, {i}, writes);
                    db.Execute("RELEASE SAVEPOINT packet");
                } catch (const StoreConflict&) {
                    throw;  // the whole transaction is the loser
                } catch (const StoreError&) {
                    writes[i] = PacketWrite{};
                    writes[i].error = std::current_exception();
                    db.Execute("ROLLBACK TO SAVEPOINT packet");
                    db.Execute("RELEASE SAVEPOINT packet");
                }
            }
        });
    }
    return writes;
}

}  // namespace hs::server
