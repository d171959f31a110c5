// The score store over a SQL engine: a pool of writer connections (every
// write goes through one; posts through the commit queue in front of them,
// batched, a batch a writer at once), a pool of reader connections, and
// the same schema and queries for every engine (sql_dialect.h).
#pragma once

#include <chrono>
#include <cstddef>
#include <functional>
#include <memory>
#include <mutex>
#include <string>

#include "server/storage/commit_queue.h"
#include "server/storage/connection_pool.h"
#include "server/storage/live_boards.h"
#include "server/storage/score_store.h"
#include "server/storage/sql_dialect.h"
#include "server/storage/sql_transaction.h"

namespace hs::server {

class SqlScoreStore final : public ScoreStore {
public:
    // The watch of what other processes change on the boards (none: only
    // this store changes them).
    using WatchOpener = std::function<std::unique_ptr<BoardWatch>()>;
    // Copies the database into a file (none: the engine has its own tools).
    using BackupCopier = std::function<void(const std::string& file)>;

    // Opens a writer, applies the migrations through it, and readies up to
    // `writers` writer connections (each writing a batch of posts at a
    // time), up to `readers` reader connections and the boards in memory.
    SqlScoreStore(const SqlDialect& dialect, ConnectionPool::Opener open, std::size_t readers,
                  std::size_t writers, StoreOptions options = {}, WatchOpener watch = nullptr,
                  BackupCopier backup = nullptr);

    const char* EngineName() const override { return dialect_.engine; }
    PostOutcome StorePacket(const PacketRecord& packet) override;
    void StorePacketAsync(PacketRecord packet, StoredPacket done) override;
    std::optional<PostOutcome> FindPacket(const std::string& game, const std::string& digest) override;
    Board ReadBoard(const BoardQuery& query) override;
    std::optional<Board> BoardFromMemory(const BoardQuery& query) noexcept override;
    std::optional<std::int64_t> RankOf(ResultId result) override;
    std::optional<ResultRecord> ReadResult(ResultId result) override;
    std::vector<SamePlays> FindSamePlays(const std::string& game, const std::string& uid,
                                         const std::vector<ResultFields>& results) override;
    PlayerRecord ReadPlayer(const std::string& game, const std::string& uid) override;
    std::vector<ResultRecord> ListFlagged(const std::string& game, bool pendingOnly) override;
    bool Review(ResultId result, bool accept, const std::string& actor, const std::string& note) override;
    std::optional<std::int64_t> RankOfCandidate(const BoardEntry& candidate, const std::string& game,
                                                std::int32_t mode) override;
    PlayRate PointsPerSecond(const std::string& game, std::int32_t mode, double quantile) override;
    std::optional<ResultRecord> MedianShownResult(const std::string& game, std::int32_t mode) override;
    BoardPlays BoardPlaysOf(const std::string& game, std::int32_t mode, std::int64_t most) override;
    std::optional<std::string> UidOfPlayer(const std::string& playerId) override;
    std::int64_t AssignPlayerIds(const std::function<std::string(const std::string& uid)>& idOf) override;
    bool SetHidden(ResultId result, bool hidden, const std::string& actor,
                   const std::string& note) override;
    bool Ban(const std::string& uid, const std::string& actor, const std::string& note) override;
    bool Unban(const std::string& uid, const std::string& actor, const std::string& note) override;
    std::vector<BanRecord> ListBans() override;
    std::vector<ModerationAction> ListModeration(std::int64_t limit) override;
    std::vector<ModerationAction> FindModeration(const ModerationQuery& query) override;
    // The console's accounts (sql_console_accounts.cpp).
    bool AddConsoleUser(const ConsoleUser& user, const std::string& actor) override;
    std::optional<ConsoleUser> FindConsoleUser(const std::string& name) override;
    std::vector<ConsoleUser> ListConsoleUsers() override;
    bool SetConsolePassword(const std::string& name, const std::string& passwordHash, std::int64_t nowUtc,
                            const std::string& actor) override;
    bool RemoveConsoleUser(const std::string& name, const std::string& actor) override;
    void StartConsoleSession(const ConsoleSession& session) override;
    std::optional<ConsoleUser> UseConsoleSession(const std::string& tokenHash, std::int64_t nowUtc,
                                                 const ConsoleSessionLimits& limits) override;
    void EndConsoleSession(const std::string& tokenHash) override;
    bool Healthy() noexcept override;
    std::map<std::string, std::int64_t> ExportRows(const StoreRowVisitor& each) override;
    std::map<std::string, std::int64_t> ImportRows(const StoreRowSource& next) override;
    void Backup(const std::string& file) override;
    void ProbeWrite() override;

private:
    // Runs `work` on a reader connection; a connection whose statement failed
    // is closed rather than reused.
    template <typename Work>
    auto Read(Work&& work) {
        ConnectionPool::Lease lease = readers_.Acquire();
        try {
            return work(*lease);
        } catch (...) {
            lease.Discard();
            throw;
        }
    }
    // Runs `work` in a write transaction of a writer.
    template <typename Work>
    auto Write(Work&& work) {
        ConnectionPool::Lease lease = writers_.Acquire();
        SqlConnection& db = *lease;
        return InTransaction(db, dialect_.beginWrite, [&] { return work(db); });
    }
    // Writes and commits a batch of posts on a writer.
    std::vector<PacketWrite> WriteBatch(const std::vector<const PacketRecord*>& packets);
    // Puts a committed batch on the boards (the writer free for the next).
    void PublishBatch(const std::vector<const PacketRecord*>& packets, const std::vector<PacketWrite>& writes);
    // A moderator's change of a result's play: `update` with `values` and
    // then the id of the play's first result as its last parameter, of that
    // result and every copy of it sent again (`WHERE` is the store's),
    // answering their UID; recorded as `action` of the result named. False
    // when there is no such result.
    bool ChangeResult(ResultId result, const char* update, const std::vector<SqlValue>& values, const char* action,
                      const std::string& actor, const std::string& note);
    // A post's outcome once its batch is committed: its ranks, or the
    // outcome kept before for a repost. Throws the batch's failure.
    PostOutcome OutcomeOfWrite(const PacketRecord& packet, PacketWrite write);
    // The ranks of a post's results just written (none for those off the
    // boards).
    void FillRanks(const PacketRecord& packet, PostOutcome& outcome);

    const SqlDialect& dialect_;
    // The last failure of a batch of posts, until a batch is written again
    // (ProbeWrite reports it for a while: a probe may still fit where the
    // posts no longer do, e.g. on a full disk).
    std::mutex failureMutex_;
    std::string lastFailure_;
    std::chrono::steady_clock::time_point lastFailureAt_{};
    ConnectionPool readers_;
    // A writer that failed is kept: the connection opens itself anew.
    ConnectionPool writers_;
    std::function<void(double statements, double commit, double boards)> onWriterTime_;
    BackupCopier backup_;
    // Before the commit queue, which gives it the writer's batches: it goes
    // after the queue has stopped.
    std::unique_ptr<LiveBoards> boards_;
    CommitQueue posts_;
};

}  // namespace hs::server
