// The score server's store: one interface over two engines (SQLite, the
// embedded default, and PostgreSQL). Every call but BoardFromMemory blocks
// until the database has answered and is safe from any thread. Database
// failures throw StoreError; an unknown id or UID is no failure (empty
// answers, false).
//
// Posts go through the store's writers (one on SQLite, several connections
// on PostgreSQL); the posts that arrive while the writers are busy are
// grouped into the next transaction (group commit), and a post is durable
// when StorePacket returns.
#pragma once

#include <cstddef>
#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "server/storage/console_records.h"
#include "server/storage/records.h"
#include "server/storage/table_transfer.h"

namespace hs::server {

class StoreError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The database gave up a transaction for the sake of another one running at
// the same time (PostgreSQL: a deadlock or a serialization failure): nothing
// of it was kept, and the same transaction again may well succeed.
class StoreConflict : public StoreError {
public:
    using StoreError::StoreError;
};

// PostgreSQL's writer connections unless told otherwise.
inline constexpr std::size_t kPostgresWriters = 4;

// How the store commits posts.
struct StoreOptions {
    // The most packets of one transaction; 1 commits every post on its own.
    std::size_t maxBatchPackets = 64;
    // PostgreSQL: the longest wait for a connection or a statement's answer.
    std::int64_t databaseTimeoutMs = 30000;
    // PostgreSQL: the batches of posts written at once, each on a writer
    // connection of its own; 0 takes the default (kPostgresWriters). SQLite
    // has one writer a file and ignores it.
    std::size_t writerConnections = 0;
    // SQLite: the most that the write-ahead log may hold, in bytes (0: 64 MiB).
    std::int64_t sqliteLogLimitBytes = 0;
    // Told the number of packets of each durable commit of posts; may be null.
    std::function<void(std::size_t packets)> onCommit;
    // Told where the writer's time went for each batch of posts, in
    // seconds: its statements, its COMMIT, and the boards' update after
    // it; may be null.
    std::function<void(double statements, double commit, double boards)> onWriterTime;
    // Run first on each of the threads that write the batches of posts and
    // answer them (e.g. to lower their priority); may be null. The threads
    // that these start (SQLite's checkpoints) inherit what it sets.
    std::function<void()> writerThreadStart;
};

class ScoreStore {
public:
    virtual ~ScoreStore() = default;

    // "sqlite" or "postgresql".
    virtual const char* EngineName() const = 0;

    // Keeps the packet, its game, its player and its results in ONE
    // transaction. Idempotent by digest within the game: a packet already
    // kept for the game stores nothing and returns the kept outcome with
    // `repost` set (the same packet posted to another game is that game's).
    // On a failure nothing of the packet is kept.
    virtual PostOutcome StorePacket(const PacketRecord& packet) = 0;

    // StorePacket without holding the caller's thread while the packet waits
    // for its commit: `done` is told the outcome, or the failure that
    // StorePacket would throw, once the packet is durable (or is not kept),
    // on a thread of the store's, which it should not hold for long. It is
    // called exactly once, possibly before this returns. By default the
    // store keeps the packet on the caller's thread.
    using StoredPacket = std::function<void(PostOutcome outcome, std::exception_ptr failure)>;
    virtual void StorePacketAsync(PacketRecord packet, StoredPacket done) {
        PostOutcome outcome;
        try {
            outcome = StorePacket(packet);
        } catch (...) {
            done({}, std::current_exception());
            return;
        }
        done(std::move(outcome), nullptr);
    }

    // The kept outcome of the game's packet with this digest (ranks as of now).
    virtual std::optional<PostOutcome> FindPacket(const std::string& game, const std::string& digest) = 0;

    // For each of `results` (of a packet of the machine `uid`), the first
    // kept results of `game` with the same play (the same mode, points, time
    // stamp, activity, histograms and logs): under another machine id or
    // another name, and under this machine and the result's name.
    virtual std::vector<SamePlays> FindSamePlays(const std::string& game, const std::string& uid,
                                                 const std::vector<ResultFields>& results) = 0;

    // One best visible result per player (UID + name) in a game's mode and
    // period, by points (highest first), then the earlier received first.
    // Flagged, hidden and banned results are off the boards.
    virtual Board ReadBoard(const BoardQuery& query) = 0;
    // The board of ReadBoard from what the store holds in memory, without
    // asking the database nor waiting for anything that does; none when it
    // would have to (a store without boards in memory answers none). Never
    // throws; for a caller that must not block.
    virtual std::optional<Board> BoardFromMemory(const BoardQuery& /*query*/) noexcept { return std::nullopt; }

    // The all-time rank of a result in its mode, none when it is off the
    // boards (see ScoreOutcome::rank for a banned machine's results).
    virtual std::optional<std::int64_t> RankOf(ResultId result) = 0;

    virtual std::optional<ResultRecord> ReadResult(ResultId result) = 0;

    // A machine's results in a game with their verdicts and reasons.
    virtual PlayerRecord ReadPlayer(const std::string& game, const std::string& uid) = 0;

    // The all-time rank that a result of the candidate's points, UID, name
    // and time of receipt would have on the board of the game's mode if it
    // were shown now: one more than the other players with a visible result
    // ahead of it (equal ones kept before are ahead). None when its player's
    // own shown best there is ahead of it: it would not enter the board.
    virtual std::optional<std::int64_t> RankOfCandidate(const BoardEntry& candidate, const std::string& game,
                                                        std::int32_t mode) = 0;
    // Points per second of active play of the visible results (with some
    // play) of a game's mode: their number and the quantile's value.
    virtual PlayRate PointsPerSecond(const std::string& game, std::int32_t mode, double quantile) = 0;
    // The median by points of the shown results of a game's mode that the
    // rules accepted and no moderator had to (of an even number of them the
    // lower middle one, equal points in board order; a play sent again
    // once): the play that a moderator sets a held result beside. None when
    // the mode shows none.
    virtual std::optional<ResultRecord> MedianShownResult(const std::string& game, std::int32_t mode) = 0;
    // The shown results of a game's mode (not hidden, not of a banned
    // machine; a play sent again once) that a moderator's picture of the
    // board draws: all of them
    // when they are at most `most`, else the `most / 4` highest and every
    // how-manyth of the rest in board order, at most `most` in all.
    virtual BoardPlays BoardPlaysOf(const std::string& game, std::int32_t mode, std::int64_t most) = 0;

    // The UID of the machine of a public id; none when no machine has it.
    virtual std::optional<std::string> UidOfPlayer(const std::string& playerId) = 0;
    // Gives each machine without a public id (kept before machines had
    // them) the one `idOf` makes of its UID; the number given.
    virtual std::int64_t AssignPlayerIds(const std::function<std::string(const std::string& uid)>& idOf) = 0;

    // Moderation. Each change is recorded as a moderation action with its
    // actor and note; false when the result or ban does not exist (nothing
    // is recorded then). Hiding a hidden result or banning a banned UID is
    // true and changes nothing but the record.
    // Flagged results, newest first; `game` empty for every game; with
    // `pendingOnly`, only those awaiting a moderator's review, each play
    // once (its first copy: those sent again wait with it).
    virtual std::vector<ResultRecord> ListFlagged(const std::string& game, bool pendingOnly = false) = 0;
    // A moderator's review: accepted, the result goes on the boards;
    // rejected, it stays off them. A review (and a change by hand below) is
    // of the play: the result's first copy and every copy of it sent again
    // (ResultRecord::samePlayOf) take it, whichever of them is named.
    virtual bool Review(ResultId result, bool accept, const std::string& actor, const std::string& note) = 0;
    // Off or on the boards by hand; a result awaiting review that is shown
    // is accepted.
    virtual bool SetHidden(ResultId result, bool hidden, const std::string& actor,
                           const std::string& note) = 0;
    // A ban holds the UID as given (the admin command gives its upper case,
    // as the posts carry it); an unban lifts the bans of the UID in any case.
    virtual bool Ban(const std::string& uid, const std::string& actor, const std::string& note) = 0;
    virtual bool Unban(const std::string& uid, const std::string& actor, const std::string& note) = 0;
    virtual std::vector<BanRecord> ListBans() = 0;
    // The newest `limit` actions, newest first.
    virtual std::vector<ModerationAction> ListModeration(std::int64_t limit) = 0;
    // The actions that the query matches, newest first.
    virtual std::vector<ModerationAction> FindModeration(const ModerationQuery& query) = 0;

    // The console's accounts and sessions (console_records.h). A change of
    // an account is recorded as a moderation action ("user-add",
    // "user-passwd", "user-remove") with its actor. A new password or a
    // removal ends every session of the account.
    // False when the name is taken (nothing is recorded then).
    virtual bool AddConsoleUser(const ConsoleUser& user, const std::string& actor) = 0;
    virtual std::optional<ConsoleUser> FindConsoleUser(const std::string& name) = 0;
    virtual std::vector<ConsoleUser> ListConsoleUsers() = 0;
    // False when there is no such account.
    virtual bool SetConsolePassword(const std::string& name, const std::string& passwordHash, std::int64_t nowUtc,
                                    const std::string& actor) = 0;
    virtual bool RemoveConsoleUser(const std::string& name, const std::string& actor) = 0;
    virtual void StartConsoleSession(const ConsoleSession& session) = 0;
    // The account of a session that is still within its limits at `nowUtc`,
    // its last use set to then; none for an unknown or expired session (an
    // expired one is removed). Also removes the other expired sessions now
    // and then.
    virtual std::optional<ConsoleUser> UseConsoleSession(const std::string& tokenHash, std::int64_t nowUtc,
                                                         const ConsoleSessionLimits& limits) = 0;
    virtual void EndConsoleSession(const std::string& tokenHash) = 0;

    // True when the database answers a query now. Never throws.
    virtual bool Healthy() noexcept = 0;

    // The whole database, for a move to another engine (table_transfer.h):
    // every row of every table of records, from one snapshot while posts go
    // on. The rows read per table.
    virtual std::map<std::string, std::int64_t> ExportRows(const StoreRowVisitor& each) = 0;
    // Writes the rows of an export into this store's database, which must
    // hold no record yet, in one transaction: all of them or, on a failure
    // (of `next` too), none. A running server's boards in memory do not
    // learn of them: import with the servers stopped. The rows written per
    // table.
    virtual std::map<std::string, std::int64_t> ImportRows(const StoreRowSource& next) = 0;
    // Copies the database into `file` while posts go on (SQLite's online
    // backup, sqlite/sqlite_backup.h). PostgreSQL has pg_dump for that:
    // there it throws StoreError.
    virtual void Backup(const std::string& file) = 0;
    // A write transaction that stores nothing of a player's (it rewrites the
    // schema's version row as it is) and its commit, through the writers
    // that store the posts: it fails when they would. A probe of a page may
    // still fit where a batch of posts no longer does (a full disk): it
    // fails too for a few seconds after a batch of posts failed, unless one
    // was written since. Throws StoreError with the engine's cause.
    virtual void ProbeWrite() = 0;
};

// Opens the store that the database setting names and applies the pending
// numbered migrations:
//   ""                                   SQLite file hscore.sqlite3 in dataFolder
//   "sqlite:PATH" or a plain PATH         SQLite file PATH (relative: to dataFolder)
//   "postgresql://..." / "postgres://..." PostgreSQL through libpq
// Throws StoreError when the database cannot be opened or migrated.
std::unique_ptr<ScoreStore> OpenScoreStore(std::string databaseSetting, std::string dataFolder,
                                           StoreOptions options = {});

}  // namespace hs::server
