#include "server/storage/packet_writer.h"

#include <algorithm>
#include <map>
#include <string>

#include "server/storage/score_store.h"
#include "server/storage/sql_connection.h"
#include "server/storage/sql_dialect.h"
#include "server/storage/sql_transaction.h"
#include "server/storage/stored_text.h"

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

// The most rows of one multi-row INSERT (each result takes 27 parameters;
// SQLite takes 32766 in one statement).
constexpr std::size_t kRowsPerInsert = 256;

// "($1, ..., $k), ($k+1, ...)...": `rows` tuples of `columns` parameters.
std::string Tuples(std::size_t rows, std::size_t columns) {
    std::string text;
    std::size_t n = 0;
    for (std::size_t r = 0; r < rows; ++r) {
        text += r ? ", (" : "(";
        for (std::size_t c = 0; c < columns; ++c) text += (c ? ", $" : "$") + std::to_string(++n);
        text += ")";
    }
    return text;
}

// Runs `head VALUES (...), (...) tail` over the rows, at most
// kRowsPerInsert in one statement.
void InsertRows(SqlConnection& db, const std::string& head, const std::string& tail, std::size_t columns,
                const std::vector<std::vector<SqlValue>>& rows) {
    for (std::size_t first = 0; first < rows.size(); first += kRowsPerInsert) {
        const std::size_t count = std::min(kRowsPerInsert, rows.size() - first);
        std::vector<SqlValue> values;
        values.reserve(count * columns);
        for (std::size_t r = first; r < first + count; ++r)
            values.insert(values.end(), rows[r].begin(), rows[r].end());
        db.Query(head + " VALUES " + Tuples(count, columns) + tail, values);
    }
}

// Writes one packet; false when its digest was kept before. `gameId` is
// the game's id when a packet of the batch kept before knew it (0: not yet).
// The packet's texts are checked (CheckTexts).
bool WriteOne(SqlConnection& db, const PacketRecord& packet, std::int64_t& gameId, PacketId& packetId) {
    if (gameId == 0) {
        db.Query("INSERT INTO games (name) VALUES ($1) ON CONFLICT (name) DO NOTHING",
                 {SqlValue::Text(packet.game)});
        gameId = IdOf(db.Query("SELECT id FROM games WHERE name = $1", {SqlValue::Text(packet.game)}));
    }
    auto inserted = db.Query(
        "INSERT INTO packets (digest, game_id, received_utc, client_address, uid, game_ver,"
        " game_ident, size_bytes) VALUES ($1, $2, $3, $4, $5, $6, $7, $8)"
        " ON CONFLICT (digest) DO NOTHING RETURNING id",
        {SqlValue::Text(packet.digest), SqlValue::Int(gameId), SqlValue::Int(packet.receivedUtc),
         SqlValue::Text(packet.clientAddress), SqlValue::Text(packet.uid),
         SqlValue::Text(packet.gameVer), SqlValue::Text(packet.gameId),
         SqlValue::Int(packet.sizeBytes)});
    if (inserted.empty()) return false;
    packetId = IdOf(inserted);
    const std::int64_t playerId = IdOf(db.Query(
        "INSERT INTO players (uid, first_seen_utc, last_seen_utc) VALUES ($1, $2, $2)"
        " ON CONFLICT (uid) DO UPDATE SET last_seen_utc = CASE"
        " WHEN excluded.last_seen_utc > players.last_seen_utc THEN excluded.last_seen_utc"
        " ELSE players.last_seen_utc END RETURNING id",
        {SqlValue::Text(packet.uid), SqlValue::Int(packet.receivedUtc)}));
    std::vector<std::vector<SqlValue>> rejections, names, results;
    for (std::size_t position = 0; position < packet.results.size(); ++position) {
        const WeighedResult& result = packet.results[position];
        const ResultFields& f = result.fields;
        const std::string reasons = JoinReasons(result.reasons);
        if (result.verdict == StoredVerdict::Rejected) {
            rejections.push_back({SqlValue::Int(packetId), SqlValue::Int(static_cast<std::int64_t>(position)),
                                  SqlValue::Text(f.name), SqlValue::Int(f.points), SqlValue::Int(f.mode),
                                  SqlValue::Text(reasons)});
            continue;
        }
        names.push_back({SqlValue::Int(playerId), SqlValue::Text(f.name), SqlValue::Int(packet.receivedUtc)});
        const bool flagged = result.verdict == StoredVerdict::Flagged;
        results.push_back(
            {SqlValue::Int(packetId), SqlValue::Int(static_cast<std::int64_t>(position)),
             SqlValue::Int(gameId), SqlValue::Int(playerId), SqlValue::Text(packet.uid),
             SqlValue::Int(packet.receivedUtc), SqlValue::Text(f.name), SqlValue::Int(f.points),
             SqlValue::Int(f.mode), SqlValue::Int(f.ptime), SqlValue::Int(f.mknum),
             SqlValue::Int(f.kknum), SqlValue::Int(f.mlen), SqlValue::Int(f.psp),
             SqlValue::Int(f.ran), SqlValue::Int(f.rin), SqlValue::Int(f.rdl), SqlValue::Int(f.rex),
             SqlValue::Text(f.tstamp), SqlValue::Text(f.pstat), SqlValue::Text(f.tstat),
             SqlValue::Text(f.lstat), SqlValue::Text(f.sstat), SqlValue::Text(f.llstat),
             SqlValue::Text(VerdictName(result.verdict)), SqlValue::Text(reasons),
             SqlValue::Int(flagged ? 1 : 0)});
    }
    InsertRows(db, "INSERT INTO rejections (packet_id, position, name, points, mode, reasons)", "", 6,
               rejections);
    InsertRows(db, "INSERT INTO player_names (player_id, name, first_seen_utc)",
               " ON CONFLICT (player_id, name) DO NOTHING", 3, names);
    InsertRows(db,
               "INSERT INTO results (packet_id, position, game_id, player_id, uid, received_utc, name,"
               " points, mode, ptime, mknum, kknum, mlen, psp, ran, rin, rdl, rex, tstamp, pstat,"
               " tstat, lstat, sstat, llstat, verdict, reasons, hidden)",
               "", 27, results);
    return true;
}

}  // namespace

std::vector<PacketWrite> WritePackets(SqlConnection& db, const SqlDialect& dialect,
                                      const std::vector<const PacketRecord*>& packets) {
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

    // Writes the storable packets; with `savepoints`, each behind its own,
    // so that one the database refuses leaves the others kept.
    auto writeBatch = [&](bool savepoints) {
        // The ids of the batch's games, known once a packet of the game is
        // kept (a packet rolled back may have taken its game's row with it).
        std::map<std::string, std::int64_t> gameIds;
        for (const std::size_t i : storable) {
            writes[i] = PacketWrite{};
            std::int64_t gameId = 0;
            if (auto known = gameIds.find(packets[i]->game); known != gameIds.end()) gameId = known->second;
            if (!savepoints) {
                writes[i].stored = WriteOne(db, *packets[i], gameId, writes[i].packetId);
                gameIds[packets[i]->game] = gameId;
                continue;
            }
            db.Execute("SAVEPOINT packet");
            try {
                writes[i].stored = WriteOne(db, *packets[i], gameId, writes[i].packetId);
                db.Execute("RELEASE SAVEPOINT packet");
                gameIds[packets[i]->game] = gameId;
            } catch (const StoreError&) {
                writes[i] = PacketWrite{};
                writes[i].error = std::current_exception();
                db.Execute("ROLLBACK TO SAVEPOINT packet");
                db.Execute("RELEASE SAVEPOINT packet");
            }
        }
        return 0;
    };
    // A batch in which the database refuses nothing, the usual one, goes in
    // one pass without savepoints (two statements a packet fewer); when it
    // fails, the whole batch again with them. The digests keep a packet
    // that the first pass may have committed after all (a lost answer to
    // its COMMIT) from being stored twice: the second pass finds it kept.
    try {
        InTransaction(db, dialect.beginWrite, [&] { return writeBatch(false); });
    } catch (const StoreError&) {
        InTransaction(db, dialect.beginWrite, [&] { return writeBatch(true); });
    }
    return writes;
}

}  // namespace hs::server
