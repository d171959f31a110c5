#include "server/storage/packet_writer.h"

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

// Writes one packet; false when its digest was kept before.
bool WriteOne(SqlConnection& db, const PacketRecord& packet, PacketId& packetId) {
    CheckTexts(packet);
    db.Query("INSERT INTO games (name) VALUES ($1) ON CONFLICT (name) DO NOTHING",
             {SqlValue::Text(packet.game)});
    const std::int64_t gameId =
        IdOf(db.Query("SELECT id FROM games WHERE name = $1", {SqlValue::Text(packet.game)}));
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
    for (std::size_t position = 0; position < packet.results.size(); ++position) {
        const WeighedResult& result = packet.results[position];
        const ResultFields& f = result.fields;
        const std::string reasons = JoinReasons(result.reasons);
        if (result.verdict == StoredVerdict::Rejected) {
            db.Query("INSERT INTO rejections (packet_id, position, name, points, mode, reasons)"
                     " VALUES ($1, $2, $3, $4, $5, $6)",
                     {SqlValue::Int(packetId), SqlValue::Int(static_cast<std::int64_t>(position)),
                      SqlValue::Text(f.name), SqlValue::Int(f.points), SqlValue::Int(f.mode),
                      SqlValue::Text(reasons)});
            continue;
        }
        db.Query("INSERT INTO player_names (player_id, name, first_seen_utc) VALUES ($1, $2, $3)"
                 " ON CONFLICT (player_id, name) DO NOTHING",
                 {SqlValue::Int(playerId), SqlValue::Text(f.name), SqlValue::Int(packet.receivedUtc)});
        const bool flagged = result.verdict == StoredVerdict::Flagged;
        db.Query(
            "INSERT INTO results (packet_id, position, game_id, player_id, uid, received_utc, name,"
            " points, mode, ptime, mknum, kknum, mlen, psp, ran, rin, rdl, rex, tstamp, pstat,"
            " tstat, lstat, sstat, llstat, verdict, reasons, hidden) VALUES ($1, $2, $3, $4, $5,"
            " $6, $7, $8, $9, $10, $11, $12, $13, $14, $15, $16, $17, $18, $19, $20, $21, $22,"
            " $23, $24, $25, $26, $27)",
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
    return true;
}

}  // namespace

std::vector<PacketWrite> WritePackets(SqlConnection& db, const SqlDialect& dialect,
                                      const std::vector<const PacketRecord*>& packets) {
    return InTransaction(db, dialect.beginWrite, [&] {
        std::vector<PacketWrite> writes(packets.size());
        for (std::size_t i = 0; i < packets.size(); ++i) {
            db.Execute("SAVEPOINT packet");
            try {
                writes[i].stored = WriteOne(db, *packets[i], writes[i].packetId);
                db.Execute("RELEASE SAVEPOINT packet");
            } catch (const StoreError&) {
                writes[i] = PacketWrite{};
                writes[i].error = std::current_exception();
                db.Execute("ROLLBACK TO SAVEPOINT packet");
                db.Execute("RELEASE SAVEPOINT packet");
            }
        }
        return writes;
    });
}

}  // namespace hs::server
