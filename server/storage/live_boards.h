// The boards in memory (board_index.h) kept in step with the database: loaded
// from it on first use, given each batch of posts by the writer after its
// commit and before its posts are answered, reloaded for a player after
// moderation and for a new week or day when a board of it is asked for, and
// told by a watch (board_watch.h) what other processes change. While it is
// not loaded it answers nothing and the store asks the database; when its
// watch may have missed a change, it reads every board anew while the ones
// held answer on (and answers nothing once that read fails).
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "server/storage/board_index.h"
#include "server/storage/board_watch.h"
#include "server/storage/packet_set.h"
#include "server/storage/packet_writer.h"
#include "server/storage/sql_connection.h"

namespace hs::server {

class LiveBoards {
public:
    // Runs the work on a reader connection of the store.
    using Reader = std::function<void(const std::function<void(SqlConnection&)>&)>;
    using Clock = std::function<std::int64_t()>;

    // `watch` may be null: then only this process changes the database.
    LiveBoards(Reader read, std::unique_ptr<BoardWatch> watch, Clock clock);
    ~LiveBoards();
    LiveBoards(const LiveBoards&) = delete;
    LiveBoards& operator=(const LiveBoards&) = delete;

    // The board from memory; false when it must be read from the database.
    // Throws StoreError when loading the boards failed.
    bool Read(const BoardQuery& query, Board& board);
    // The board from what is held now, without ever asking the database or
    // waiting for a change that does: false when Read would have to (not
    // loaded, a later week or day than the one held, a player's entries
    // being read anew after moderation). Where it answers, it answers what
    // Read does. Never loads; safe on a thread that must not block.
    bool ReadHeld(const BoardQuery& query, Board& board) const;
    // Loads the boards when they are not; throws StoreError when that failed.
    // Never while holding a reader connection: the load needs one.
    void Load();
    // The all-time rank of a visible result; false when it must be asked of
    // the database (not loaded). Never loads.
    bool RankOf(const IndexedResult& result, std::int64_t& rank) const;
    // The same for a result not on the boards (BoardIndex::CandidateRank).
    bool CandidateRankOf(const IndexedResult& result, std::optional<std::int64_t>& rank) const;

    // The writer's batch, durable now: its visible results go on the boards,
    // and its packets are announced to the other processes.
    void Committed(const std::vector<const PacketRecord*>& packets, const std::vector<PacketWrite>& writes);
    // A packet posted again: announced again, in case the process that kept
    // it stopped before it could tell the others.
    void Reposted(PacketId packet);
    // A result of the UID was hidden or shown, or the UID banned or unbanned
    // (committed): its entries anew from the database.
    void Moderated(const std::string& uid);

private:
    void Advance(BoardPeriod period, TimeRange range);
    void Follow();
    void Forget();
    // Puts on the boards the packets kept that are not known (none
    // announced them to this process).
    void CatchUp();
    // The UIDs' entries anew from the database (under `changing_`); a
    // failure sets the boards aside.
    void ReadPlayers(const std::vector<std::string>& uids);
    // Every board anew after changes may have been missed, read while the
    // boards held answer on; what this process changes meanwhile follows.
    void Reload();

    Reader read_;
    std::unique_ptr<BoardWatch> watch_;
    Clock clock_;
    BoardIndex index_;
    // Held by every change of the index that is read from the database, and
    // by the writer's batches, so that a load and the changes after it do
    // not cross.
    std::mutex changing_;
    std::atomic<bool> loaded_{false};
    // Moderated players' entries being read anew: ReadHeld leaves the
    // boards to Read meanwhile.
    std::atomic<int> moderating_{0};
    // The packets whose results the boards hold (under `changing_`), so
    // that the watch's notice of one is not loaded again, and those never
    // announced are found by their ids. Counted up at each load.
    PacketSet known_;
    std::uint64_t loads_ = 0;
    // While Reload reads: what this process changed meanwhile, given to
    // the boards read (its visible results kept and their packets, the UIDs
    // it moderated).
    bool reloading_ = false;
    std::vector<IndexedResult> keptMeanwhile_;
    std::vector<PacketId> packetsMeanwhile_;
    std::vector<std::string> moderatedMeanwhile_;
    std::atomic<bool> stop_{false};
    std::thread follower_;
};

}  // namespace hs::server
