#include "server/storage/sql_score_store.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <ctime>
#include <limits>
#include <memory>

#include "server/storage/board_period.h"
#include "server/storage/board_source.h"
#include "server/storage/migrations.h"
#include "server/storage/packet_writer.h"
#include "server/storage/shown_state.h"
#include "server/storage/sql_moderation.h"
#include "server/storage/sql_transaction.h"
#include "server/storage/statement_texts.h"
#include "server/storage/stored_text.h"

namespace hs::server {

namespace {

using Rows = std::vector<SqlRow>;

std::string Text(const SqlRow& row, std::size_t column) {
    return row.at(column) ? *row[column] : std::string();
}
std::int64_t Int(const SqlRow& row, std::size_t column) {
    return row.at(column) ? std::stoll(*row[column]) : 0;
}
std::int32_t Int32(const SqlRow& row, std::size_t column) {
    return static_cast<std::int32_t>(Int(row, column));
}
StoredVerdict VerdictOf(const std::string& text) {
    return VerdictFromName(text).value_or(StoredVerdict::Flagged);
}
std::int64_t Now() { return static_cast<std::int64_t>(std::time(nullptr)); }

constexpr const char* kResultColumns =
    "SELECT r.id, r.packet_id, g.name, r.uid, p.game_ver, p.game_ident, r.received_utc,"
    " r.position, r.name, r.points, r.mode, r.ptime, r.mknum, r.kknum, r.mlen, r.psp, r.ran,"
    " r.rin, r.rdl, r.rex, r.tstamp, r.pstat, r.tstat, r.lstat, r.sstat, r.llstat, r.verdict,"
    " r.reasons, r.hidden, r.review, pl.public_id, r.review_note, r.same_play_of"
    " FROM results r JOIN packets p ON p.id = r.packet_id JOIN games g ON g.id = r.game_id"
    " JOIN players pl ON pl.id = r.player_id ";

ResultRecord ResultFromRow(const SqlRow& row) {
    ResultRecord r;
    r.id = Int(row, 0);
    r.packetId = Int(row, 1);
    r.game = Text(row, 2);
    r.uid = Text(row, 3);
    r.gameVer = Text(row, 4);
    r.gameId = Text(row, 5);
    r.receivedUtc = Int(row, 6);
    r.position = Int32(row, 7);
    ResultFields& f = r.fields;
    f.name = Text(row, 8);
    f.points = Int32(row, 9);
    f.mode = Int32(row, 10);
    f.ptime = Int32(row, 11);
    f.mknum = Int32(row, 12);
    f.kknum = Int32(row, 13);
    f.mlen = Int32(row, 14);
    f.psp = Int32(row, 15);
    f.ran = Int32(row, 16);
    f.rin = Int32(row, 17);
    f.rdl = Int32(row, 18);
    f.rex = Int32(row, 19);
    f.tstamp = Text(row, 20);
    f.pstat = Text(row, 21);
    f.tstat = Text(row, 22);
    f.lstat = Text(row, 23);
    f.sstat = Text(row, 24);
    f.llstat = Text(row, 25);
    r.verdict = VerdictOf(Text(row, 26));
    r.reasons = SplitReasons(Text(row, 27));
    r.hidden = Int(row, 28) != 0;
    r.review = ReviewFromName(Text(row, 29));
    r.playerId = Text(row, 30);
    r.reviewNote = Text(row, 31);
    r.samePlayOf = Int(row, 32);
    return r;
}

// The rank of a stored result: from the boards in memory when they can
// tell, else from the database.
std::optional<std::int64_t> RankOfStored(LiveBoards& boards, SqlConnection& db, const IndexedResult& result,
                                         bool hidden) {
    if (hidden) return std::nullopt;
    std::int64_t rank = 0;
    if (boards.RankOf(result, rank)) return rank;
    return RankFrom(db, result.resultId);
}

PostOutcome OutcomeOf(SqlConnection& db, const SqlRow& packet, LiveBoards& boards) {
    PostOutcome outcome;
    outcome.packetId = Int(packet, 0);
    outcome.receivedUtc = Int(packet, 1);
    for (const SqlRow& row :
         db.Query("SELECT r.id, r.position, r.name, r.points, r.mode, r.verdict, r.reasons, r.hidden,"
                  " r.uid, r.received_utc, g.name, r.review FROM results r JOIN games g ON g.id = r.game_id"
                  " WHERE r.packet_id = $1",
                  {SqlValue::Int(outcome.packetId)})) {
        ScoreOutcome score;
        score.resultId = Int(row, 0);
        score.position = Int32(row, 1);
        score.name = Text(row, 2);
        score.points = Int32(row, 3);
        score.mode = Int32(row, 4);
        score.verdict = VerdictOf(Text(row, 5));
        score.reasons = SplitReasons(Text(row, 6));
        // What its player sees of it now, a moderator's doing since included.
        AnswerAsShown(score, Int(row, 7) != 0, ReviewFromName(Text(row, 11)));
        IndexedResult ranked;
        ranked.resultId = *score.resultId;
        ranked.game = Text(row, 10);
        ranked.mode = score.mode;
        ranked.uid = Text(row, 8);
        ranked.name = score.name;
        ranked.points = score.points;
        ranked.receivedUtc = Int(row, 9);
        score.rank = RankOfStored(boards, db, ranked, Int(row, 7) != 0);
        outcome.scores.push_back(std::move(score));
    }
    for (const SqlRow& row : db.Query(
             "SELECT position, name, points, mode, reasons FROM rejections WHERE packet_id = $1",
             {SqlValue::Int(outcome.packetId)})) {
        ScoreOutcome score;
        score.position = Int32(row, 0);
        score.name = Text(row, 1);
        score.points = Int32(row, 2);
        score.mode = Int32(row, 3);
        score.verdict = StoredVerdict::Rejected;
        score.reasons = SplitReasons(Text(row, 4));
        outcome.scores.push_back(std::move(score));
    }
    std::sort(outcome.scores.begin(), outcome.scores.end(),
              [](const ScoreOutcome& a, const ScoreOutcome& b) { return a.position < b.position; });
    return outcome;
}

std::optional<PostOutcome> OutcomeByDigest(SqlConnection& db, const std::string& game, const std::string& digest,
                                           LiveBoards& boards) {
    Rows packet = db.Query("SELECT p.id, p.received_utc FROM packets p JOIN games g ON g.id = p.game_id"
                           " WHERE g.name = $1 AND p.digest = $2",
                           {SqlValue::Text(game), SqlValue::Text(digest)});
    if (packet.empty()) return std::nullopt;
    return OutcomeOf(db, packet[0], boards);
}

// The posts that start a batch beside one being written: a quarter of a
// batch's most (16 of 64), so that several writers keep batches of a size
// whose commit is worth it; with one commit a post, every post.
std::size_t ParallelFrom(std::size_t maxBatch) { return std::max<std::size_t>(maxBatch / 4, 1); }

// How long a failed batch of posts keeps the store from being ready when
// no batch was written since: long enough for a balancer's checks to see
// it, short enough that a server left without posts is ready again soon
// after the database is.
constexpr std::chrono::seconds kFailureRemembered{10};

}  // namespace

std::vector<PacketWrite> SqlScoreStore::WriteBatch(const std::vector<const PacketRecord*>& packets) {
    WriteTiming timing;
    std::vector<PacketWrite> writes;
    try {
        ConnectionPool::Lease lease = writers_.Acquire();
        writes = WritePackets(*lease, dialect_, packets, &timing);
    } catch (const std::exception& error) {
        std::lock_guard<std::mutex> lock(failureMutex_);
        lastFailure_ = error.what();
        lastFailureAt_ = std::chrono::steady_clock::now();
        throw;
    }
    {
        std::lock_guard<std::mutex> lock(failureMutex_);
        lastFailure_.clear();
    }
    if (onWriterTime_) {
        try {
            onWriterTime_(timing.statements, timing.commit, 0);
        } catch (...) {  // a counter's failure is no failure of the posts
        }
    }
    return writes;
}

void SqlScoreStore::PublishBatch(const std::vector<const PacketRecord*>& packets,
                                 const std::vector<PacketWrite>& writes) {
    // Durable now: on the boards before the batch's posts are answered,
    // while the writer writes the next batch. The boards take batches
    // committed at once in either order: each player's best is the same
    // whichever came first.
    const auto committed = std::chrono::steady_clock::now();
    boards_->Committed(packets, writes);
    if (onWriterTime_) {
        try {
            onWriterTime_(0, 0, std::chrono::duration<double>(std::chrono::steady_clock::now() - committed).count());
        } catch (...) {  // a counter's failure is no failure of the posts
        }
    }
}

SqlScoreStore::SqlScoreStore(const SqlDialect& dialect, ConnectionPool::Opener open, std::size_t readers,
                             std::size_t writers, StoreOptions options, WatchOpener watch, BackupCopier backup)
    : dialect_(dialect),
      readers_(open, readers),
      writers_(open, writers),
      onWriterTime_(std::move(options.onWriterTime)),
      backup_(std::move(backup)),
      posts_([this](const std::vector<const PacketRecord*>& packets) { return WriteBatch(packets); },
             options.maxBatchPackets, std::move(options.onCommit), std::max<std::size_t>(writers, 1),
             ParallelFrom(options.maxBatchPackets),
             [this](const std::vector<const PacketRecord*>& packets, const std::vector<PacketWrite>& writes) {
                 PublishBatch(packets, writes);
             },
             std::move(options.writerThreadStart)) {
    {
        ConnectionPool::Lease writer = writers_.Acquire();
        ApplyMigrations(*writer, dialect_);
    }
    boards_ = std::make_unique<LiveBoards>(
        [this](const std::function<void(SqlConnection&)>& work) { Read([&](SqlConnection& db) { work(db); return 0; }); },
        watch ? watch() : nullptr, [] { return Now(); });
}

PostOutcome SqlScoreStore::StorePacket(const PacketRecord& packet) { return OutcomeOfWrite(packet, posts_.Submit(packet)); }

void SqlScoreStore::StorePacketAsync(PacketRecord packet, StoredPacket done) {
    // The queue points to the packet until its completion.
    auto held = std::make_shared<const PacketRecord>(std::move(packet));
    posts_.SubmitAsync(*held, [this, held, done = std::move(done)](PacketWrite write) {
        PostOutcome outcome;
        try {
            outcome = OutcomeOfWrite(*held, std::move(write));
        } catch (...) {
            done({}, std::current_exception());
            return;
        }
        done(std::move(outcome), nullptr);
    });
}

PostOutcome SqlScoreStore::OutcomeOfWrite(const PacketRecord& packet, PacketWrite write) {
    if (write.error) std::rethrow_exception(write.error);
    if (!write.stored) {
        // A repost: the outcome kept for the first post, read on the
        // writer's side of the pool (the commit is visible to every
        // connection now).
        auto outcome = Read([&](SqlConnection& db) { return OutcomeByDigest(db, packet.game, packet.digest, *boards_); });
        if (!outcome) throw StoreError("the packet kept before cannot be read back");
        outcome->repost = true;
        boards_->Reposted(outcome->packetId);
        return *outcome;
    }
    // The writer told what it kept: only the ranks are left to ask.
    PostOutcome outcome;
    outcome.packetId = write.packetId;
    outcome.receivedUtc = packet.receivedUtc;
    outcome.scores = std::move(write.scores);
    FillRanks(packet, outcome);
    return outcome;
}

void SqlScoreStore::FillRanks(const PacketRecord& packet, PostOutcome& outcome) {
    try {
        boards_->Load();
    } catch (const StoreError&) {
        // The post is kept: its ranks come from the database, or fail there.
    }
    // A flagged result starts hidden, off the boards.
    std::vector<std::pair<ScoreOutcome*, IndexedResult>> ranked;
    for (ScoreOutcome& score : outcome.scores) {
        if (!score.resultId || score.verdict != StoredVerdict::Accepted) continue;
        IndexedResult result = ResultOfPost(packet, score);
        std::int64_t rank = 0;
        if (boards_->RankOf(result, rank)) {
            score.rank = rank;
        } else {
            ranked.emplace_back(&score, std::move(result));
        }
    }
    if (ranked.empty()) return;
    Read([&](SqlConnection& db) {
        for (auto& [score, result] : ranked) score->rank = RankFrom(db, result.resultId);
        return 0;
    });
}

std::optional<PostOutcome> SqlScoreStore::FindPacket(const std::string& game, const std::string& digest) {
    return Read([&](SqlConnection& db) { return OutcomeByDigest(db, game, digest, *boards_); });
}

Board SqlScoreStore::ReadBoard(const BoardQuery& query) {
    if (Board board; boards_->Read(query, board)) return board;
    return Read([&](SqlConnection& db) { return ReadBoardFrom(db, query); });
}

std::optional<Board> SqlScoreStore::BoardFromMemory(const BoardQuery& query) noexcept {
    try {
        if (Board board; boards_->ReadHeld(query, board)) return board;
    } catch (...) {  // out of memory: the database's answer then
    }
    return std::nullopt;
}

std::optional<std::int64_t> SqlScoreStore::RankOf(ResultId result) {
    return Read([&](SqlConnection& db) -> std::optional<std::int64_t> {
        const auto stored = LoadResult(db, result);
        if (!stored) return std::nullopt;
        return RankOfStored(*boards_, db, stored->result, stored->hidden);
    });
}

std::optional<ResultRecord> SqlScoreStore::ReadResult(ResultId result) {
    return Read([&](SqlConnection& db) -> std::optional<ResultRecord> {
        Rows rows = db.Query(std::string(kResultColumns) + "WHERE r.id = $1", {SqlValue::Int(result)});
        if (rows.empty()) return std::nullopt;
        return ResultFromRow(rows[0]);
    });
}

std::vector<SamePlays> SqlScoreStore::FindSamePlays(const std::string& game, const std::string& uid,
                                                    const std::vector<ResultFields>& results) {
    // Each result one seek of the index of the plays (its game, time stamp
    // and points: migration 5), the rest of the play compared by the
    // database: the first kept result of the same play for another machine
    // or name, and the first for this machine and name. (The board's index,
    // by game, mode and points, gave every result of the same points to
    // compare, for every post; matched by the game's name alone, the whole
    // game's results.) A post's results in one statement, a SELECT each,
    // each planned on its own: one read of the database for the post, not
    // one for each of its scores.
    constexpr std::size_t kResultsPerQuery = 16;
    constexpr std::size_t kColumns = 13;
    static StatementTexts query([](std::size_t count) {  // by the number of results asked
        std::string sql;
        for (std::size_t i = 0; i < count; ++i) {
            // $1 the game, $2 the machine, then each result's fields
            const auto at = [&](std::size_t column) { return "$" + std::to_string(3 + i * kColumns + column); };
            sql += std::string(i ? " UNION ALL " : "") + "SELECT " + std::to_string(i) +
                   ", MIN(CASE WHEN r.uid <> $2 OR r.name <> " + at(12) + " THEN r.id END),"
                   " MIN(CASE WHEN r.uid = $2 AND r.name = " + at(12) + " THEN r.id END)"
                   " FROM results r WHERE r.game_id = (SELECT id FROM games WHERE name = $1) AND r.mode = " + at(0) +
                   " AND r.points = " + at(1) + " AND r.tstamp = " + at(2) + " AND r.ptime = " + at(3) +
                   " AND r.mknum = " + at(4) + " AND r.kknum = " + at(5) + " AND r.mlen = " + at(6) +
                   " AND r.pstat = " + at(7) + " AND r.tstat = " + at(8) + " AND r.lstat = " + at(9) +
                   " AND r.sstat = " + at(10) + " AND r.llstat = " + at(11);
        }
        return sql;
    });
    return Read([&](SqlConnection& db) {
        std::vector<SamePlays> found(results.size());
        for (std::size_t from = 0; from < results.size(); from += kResultsPerQuery) {
            const std::size_t count = std::min(kResultsPerQuery, results.size() - from);
            std::vector<SqlValue> values{SqlValue::Text(game), SqlValue::Text(uid)};
            values.reserve(2 + count * kColumns);
            for (std::size_t i = from; i < from + count; ++i) {
                const ResultFields& f = results[i];
                for (SqlValue value : {SqlValue::Int(f.mode), SqlValue::Int(f.points), SqlValue::Text(f.tstamp),
                                       SqlValue::Int(f.ptime), SqlValue::Int(f.mknum), SqlValue::Int(f.kknum),
                                       SqlValue::Int(f.mlen), SqlValue::Text(f.pstat), SqlValue::Text(f.tstat),
                                       SqlValue::Text(f.lstat), SqlValue::Text(f.sstat), SqlValue::Text(f.llstat),
                                       SqlValue::Text(f.name)})
                    values.push_back(std::move(value));
            }
            for (const SqlRow& row : db.Query(query.Of(count), values)) {
                const auto i = from + static_cast<std::size_t>(Int(row, 0));
                if (i >= found.size()) continue;
                if (row.at(1)) found[i].otherPlayer = Int(row, 1);
                if (row.at(2)) found[i].samePlayer = Int(row, 2);
            }
        }
        return found;
    });
}

PlayerRecord SqlScoreStore::ReadPlayer(const std::string& game, const std::string& uid) {
    return Read([&](SqlConnection& db) {
        PlayerRecord player;
        player.uid = uid;
        player.banned =
            !db.Query("SELECT uid FROM bans WHERE uid = $1", {SqlValue::Text(uid)}).empty();
        const Rows id = db.Query("SELECT public_id FROM players WHERE uid = $1", {SqlValue::Text(uid)});
        if (!id.empty()) player.playerId = Text(id[0], 0);
        for (const SqlRow& row : db.Query(
                 "SELECT n.name FROM player_names n JOIN players p ON p.id = n.player_id"
                 " WHERE p.uid = $1 ORDER BY n.first_seen_utc, n.name",
                 {SqlValue::Text(uid)})) {
            player.names.push_back(Text(row, 0));
        }
        for (const SqlRow& row :
             db.Query(std::string(kResultColumns) +
                          "WHERE r.uid = $1 AND g.name = $2 ORDER BY r.received_utc DESC, r.id DESC",
                      {SqlValue::Text(uid), SqlValue::Text(game)})) {
            player.results.push_back(ResultFromRow(row));
        }
        return player;
    });
}

std::vector<ResultRecord> SqlScoreStore::ListFlagged(const std::string& game, bool pendingOnly) {
    return Read([&](SqlConnection& db) {
        std::vector<ResultRecord> flagged;
        for (const SqlRow& row : db.Query(std::string(kResultColumns) +
                                              "WHERE r.verdict = 'flagged' AND ($1 = '' OR g.name = $1)"
                                              " AND ($2 = 0 OR (r.review = 'pending' AND r.same_play_of = 0))"
                                              " ORDER BY r.received_utc DESC, r.id DESC",
                                          {SqlValue::Text(game), SqlValue::Int(pendingOnly ? 1 : 0)})) {
            flagged.push_back(ResultFromRow(row));
        }
        return flagged;
    });
}

bool SqlScoreStore::ChangeResult(ResultId result, const char* update, const std::vector<SqlValue>& values,
                                 const char* action, const std::string& actor, const std::string& note) {
    CheckModerationTexts(actor, note, "");
    std::string uid;
    const bool done = Write([&](SqlConnection& db) {
        const Rows play = db.Query(
            "SELECT CASE WHEN same_play_of <> 0 THEN same_play_of ELSE id END, player_id FROM results WHERE id = $1",
            {SqlValue::Int(result)});
        if (play.empty()) return false;
        // The machine's row first, as a post of the machine takes it before
        // it looks at the play's state (packet_writer.cpp): a copy written
        // at the same time comes with the state before or after this change.
        db.Query("UPDATE players SET last_seen_utc = last_seen_utc WHERE id = $1 RETURNING id",
                 {SqlValue::Int(Int(play[0], 1))});
        std::vector<SqlValue> params = values;
        params.push_back(SqlValue::Int(Int(play[0], 0)));
        // The copies are found by the partial index results_same_play,
        // which serves a statement only when it names the index's condition
        // (else every result is read).
        const std::string first = "$" + std::to_string(params.size());
        const Rows changed = db.Query(std::string(update) + " WHERE id = " + first + " OR (same_play_of = " + first +
                                          " AND same_play_of <> 0) RETURNING uid",
                                      params);
        if (changed.empty()) return false;
        uid = Text(changed[0], 0);
        RecordAction(db, action, std::to_string(result), actor, note);
        return true;
    });
    if (done) boards_->Moderated(uid);
    return done;
}

bool SqlScoreStore::SetHidden(ResultId result, bool hidden, const std::string& actor,
                              const std::string& note) {
    // Shown by hand, a result held for review is let through.
    return ChangeResult(result,
                        "UPDATE results SET hidden = $1,"
                        " review = CASE WHEN $2 = 1 AND review = 'pending' THEN 'accepted' ELSE review END",
                        {SqlValue::Int(hidden ? 1 : 0), SqlValue::Int(hidden ? 0 : 1)}, hidden ? "hide" : "unhide",
                        actor, note);
}

bool SqlScoreStore::Review(ResultId result, bool accept, const std::string& actor, const std::string& note) {
    // A rejection's note is its reason, which the player may see.
    return ChangeResult(result, "UPDATE results SET hidden = $1, review = $2, review_note = $3",
                        {SqlValue::Int(accept ? 0 : 1),
                         SqlValue::Text(ReviewName(accept ? ReviewState::Accepted : ReviewState::Rejected)),
                         SqlValue::Text(accept ? std::string() : note)},
                        accept ? "accept" : "reject", actor, note);
}

std::optional<std::int64_t> SqlScoreStore::RankOfCandidate(const BoardEntry& candidate, const std::string& game,
                                                           std::int32_t mode) {
    IndexedResult result;
    static_cast<BoardEntry&>(result) = candidate;
    result.resultId = std::numeric_limits<ResultId>::max();  // after every kept result of its points and time
    result.game = game;
    result.mode = mode;
    try {
        boards_->Load();
    } catch (const StoreError&) {
        // the database's answer, or its failure
    }
    std::optional<std::int64_t> rank;
    if (boards_->CandidateRankOf(result, rank)) return rank;
    return Read([&](SqlConnection& db) { return CandidateRankFrom(db, result); });
}

PlayRate SqlScoreStore::PointsPerSecond(const std::string& game, std::int32_t mode, double quantile) {
    return Read([&](SqlConnection& db) {
        const std::string visible =
            " FROM results r JOIN games g ON g.id = r.game_id WHERE g.name = $1 AND r.mode = $2"
            " AND r.hidden = 0 AND r.ptime > 0 AND NOT EXISTS (SELECT 1 FROM bans b WHERE b.uid = r.uid)";
        const std::vector<SqlValue> params{SqlValue::Text(game), SqlValue::Int(mode)};
        PlayRate rate;
        rate.results = Int(db.Query("SELECT COUNT(*)" + visible, params).at(0), 0);
        if (rate.results == 0) return rate;
        // The nearest rank: the smallest rate that at least the share
        // `quantile` of the results do not exceed.
        const double wanted = std::ceil(std::clamp(quantile, 0.0, 1.0) * static_cast<double>(rate.results));
        const std::int64_t offset = std::clamp<std::int64_t>(static_cast<std::int64_t>(wanted) - 1, 0, rate.results - 1);
        std::vector<SqlValue> at = params;
        at.push_back(SqlValue::Int(offset));
        const Rows rows = db.Query("SELECT r.points * 10.0 / r.ptime AS rate" + visible + " ORDER BY rate LIMIT 1 OFFSET $3", at);
        if (!rows.empty() && rows[0].at(0)) rate.quantile = std::stod(*rows[0][0]);
        return rate;
    });
}

std::optional<ResultRecord> SqlScoreStore::MedianShownResult(const std::string& game, std::int32_t mode) {
    return Read([&](SqlConnection& db) -> std::optional<ResultRecord> {
        // Shown as the rules weighed it: a result that a moderator let
        // through (held and accepted, or flagged and shown again by hand)
        // is never the yardstick, so that an accepted forgery cannot make
        // the next one look like the middle of the board. A play sent
        // again counts once.
        const std::string shown =
            "WHERE g.name = $1 AND r.mode = $2 AND r.hidden = 0 AND r.verdict = 'accepted' AND r.review = ''"
            " AND r.same_play_of = 0 AND NOT EXISTS (SELECT 1 FROM bans b WHERE b.uid = r.uid)";
        const std::vector<SqlValue> params{SqlValue::Text(game), SqlValue::Int(mode)};
        const std::int64_t results =
            Int(db.Query("SELECT COUNT(*) FROM results r JOIN games g ON g.id = r.game_id " + shown, params).at(0), 0);
        if (results == 0) return std::nullopt;
        // In board order (the index results_board), the middle one.
        std::vector<SqlValue> at = params;
        at.push_back(SqlValue::Int(results / 2));
        const Rows rows = db.Query(std::string(kResultColumns) + shown +
                                       " ORDER BY r.points DESC, r.received_utc, r.id LIMIT 1 OFFSET $3",
                                   at);
        if (rows.empty()) return std::nullopt;
        return ResultFromRow(rows[0]);
    });
}

BoardPlays SqlScoreStore::BoardPlaysOf(const std::string& game, std::int32_t mode, std::int64_t most) {
    return Read([&](SqlConnection& db) {
        const std::string shown =
            " FROM results r JOIN games g ON g.id = r.game_id WHERE g.name = $1 AND r.mode = $2 AND r.hidden = 0"
            " AND r.same_play_of = 0 AND NOT EXISTS (SELECT 1 FROM bans b WHERE b.uid = r.uid)";
        std::vector<SqlValue> params{SqlValue::Text(game), SqlValue::Int(mode)};
        BoardPlays board;
        board.results = Int(db.Query("SELECT COUNT(*)" + shown, params).at(0), 0);
        if (board.results == 0 || most <= 0) return board;
        // The highest, then every step-th in board order (the index
        // results_board), so that the rest's spread shows in a bounded
        // number of points.
        const std::int64_t top = board.results <= most ? board.results : std::clamp<std::int64_t>(most / 4, 1, most);
        const std::int64_t rest = most - top;  // when none: a step past the last
        const std::int64_t step = rest > 0 ? std::max<std::int64_t>(1, (board.results - top + rest - 1) / rest)
                                           : board.results + 1;
        params.push_back(SqlValue::Int(top));
        params.push_back(SqlValue::Int(step));
        const Rows rows = db.Query(
            "SELECT id, points, ptime, pstat, moderated FROM (SELECT r.id, r.points, r.ptime, r.pstat,"
            " CASE WHEN r.verdict = 'accepted' AND r.review = '' THEN 0 ELSE 1 END AS moderated,"
            " ROW_NUMBER() OVER (ORDER BY r.points DESC, r.received_utc, r.id) AS n" +
                shown + ") s WHERE n <= $3 OR (n - $3) % $4 = 0 ORDER BY n",
            params);
        for (const SqlRow& row : rows) {
            BoardPlay play;
            play.id = Int(row, 0);
            play.points = static_cast<std::int32_t>(Int(row, 1));
            play.ptime = static_cast<std::int32_t>(Int(row, 2));
            play.pstat = Text(row, 3);
            play.moderated = Int(row, 4) != 0;
            board.plays.push_back(std::move(play));
        }
        return board;
    });
}

std::optional<std::string> SqlScoreStore::UidOfPlayer(const std::string& playerId) {
    if (playerId.empty() || !IsStorableText(playerId)) return std::nullopt;
    return Read([&](SqlConnection& db) -> std::optional<std::string> {
        const Rows rows = db.Query("SELECT uid FROM players WHERE public_id = $1 AND public_id <> ''", {SqlValue::Text(playerId)});
        if (rows.empty()) return std::nullopt;
        return Text(rows[0], 0);
    });
}

std::int64_t SqlScoreStore::AssignPlayerIds(const std::function<std::string(const std::string& uid)>& idOf) {
    std::vector<std::string> uids;
    Read([&](SqlConnection& db) {
        for (const SqlRow& row : db.Query("SELECT uid FROM players WHERE public_id = ''")) uids.push_back(Text(row, 0));
        return 0;
    });
    if (uids.empty()) return 0;
    // Once, after the upgrade that brought public ids: one transaction.
    const std::int64_t given = Write([&](SqlConnection& db) {
        std::int64_t count = 0;
        for (const std::string& uid : uids) {
            count += static_cast<std::int64_t>(
                db.Query("UPDATE players SET public_id = $1 WHERE uid = $2 AND public_id = '' RETURNING uid",
                         {SqlValue::Text(idOf(uid)), SqlValue::Text(uid)}).size());
        }
        return count;
    });
    for (const std::string& uid : uids) boards_->Moderated(uid);  // when loaded: its entries with the id
    return given;
}

bool SqlScoreStore::Ban(const std::string& uid, const std::string& actor, const std::string& note) {
    CheckModerationTexts(uid, actor, note);
    if (uid.empty()) return false;
    Write([&](SqlConnection& db) {
        db.Query("INSERT INTO bans (uid, since_utc, actor, note) VALUES ($1, $2, $3, $4)"
                 " ON CONFLICT (uid) DO NOTHING",
                 {SqlValue::Text(uid), SqlValue::Int(Now()), SqlValue::Text(actor),
                  SqlValue::Text(note)});
        RecordAction(db, "ban", uid, actor, note);
        return true;
    });
    boards_->Moderated(uid);
    return true;
}

bool SqlScoreStore::Unban(const std::string& uid, const std::string& actor, const std::string& note) {
    CheckModerationTexts(uid, actor, note);
    const bool done = Write([&](SqlConnection& db) {
        // In any case: earlier servers kept a ban of a lower-case UID as it
        // was given (one that held nothing off the boards).
        if (db.Query("DELETE FROM bans WHERE upper(uid) = upper($1) RETURNING uid", {SqlValue::Text(uid)}).empty()) {
            return false;
        }
        RecordAction(db, "unban", uid, actor, note);
        return true;
    });
    if (done) boards_->Moderated(uid);
    return done;
}

std::vector<BanRecord> SqlScoreStore::ListBans() {
    return Read([&](SqlConnection& db) {
        std::vector<BanRecord> bans;
        for (const SqlRow& row :
             db.Query("SELECT uid, since_utc, actor, note FROM bans ORDER BY since_utc, uid")) {
            bans.push_back(BanRecord{Text(row, 0), Int(row, 1), Text(row, 2), Text(row, 3)});
        }
        return bans;
    });
}

std::vector<ModerationAction> SqlScoreStore::ListModeration(std::int64_t limit) {
    return Read([&](SqlConnection& db) {
        std::vector<ModerationAction> actions;
        for (const SqlRow& row : db.Query(
                 "SELECT id, at_utc, action, target, actor, note FROM moderation_actions"
                 " ORDER BY id DESC LIMIT $1",
                 {SqlValue::Int(std::max<std::int64_t>(limit, 0))})) {
            actions.push_back(ModerationAction{Int(row, 0), Int(row, 1), Text(row, 2),
                                               Text(row, 3), Text(row, 4), Text(row, 5)});
        }
        return actions;
    });
}

std::vector<ModerationAction> SqlScoreStore::FindModeration(const ModerationQuery& query) {
    return Read([&](SqlConnection& db) { return QueryModeration(db, query); });
}

bool SqlScoreStore::Healthy() noexcept {
    try {
        return Read([](SqlConnection& db) {
            Rows rows = db.Query("SELECT 1");
            return !rows.empty() && rows[0][0] && *rows[0][0] == "1";
        });
    } catch (...) {
        return false;
    }
}

std::map<std::string, std::int64_t> SqlScoreStore::ExportRows(const StoreRowVisitor& each) {
    return Read([&](SqlConnection& db) { return ReadTables(db, dialect_, each); });
}

std::map<std::string, std::int64_t> SqlScoreStore::ImportRows(const StoreRowSource& next) {
    ConnectionPool::Lease lease = writers_.Acquire();
    return WriteTables(*lease, dialect_, next);
}

void SqlScoreStore::Backup(const std::string& file) {
    if (!backup_) {
        throw StoreError(std::string("a backup of a ") + dialect_.engine +
                         " database is the engine's own (pg_dump): the server copies SQLite files only");
    }
    backup_(file);
}

void SqlScoreStore::ProbeWrite() {
    Write([](SqlConnection& db) {
        db.Query("UPDATE schema_version SET applied_utc = applied_utc"
                 " WHERE version = (SELECT MAX(version) FROM schema_version)");
        return 0;
    });
    std::lock_guard<std::mutex> lock(failureMutex_);
    if (!lastFailure_.empty() && std::chrono::steady_clock::now() - lastFailureAt_ < kFailureRemembered)
        throw StoreError("the last posts could not be stored: " + lastFailure_);
}

}  // namespace hs::server
