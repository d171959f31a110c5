// The boards in memory: for each game and mode, each player's (UID + name)
// best visible result, kept in board order (points, highest first, then the
// earlier received, then the lower id) in an order-statistics tree, so that
// a page of a board and the rank of a result take O(log n) instead of a scan
// of the mode's results. The all-time boards and those of the current week
// and day; a board of another period is not held (Read answers none).
//
// The index holds what it is given: visible results (never hidden ones) and
// the banned UIDs, whose results it leaves out. Keeping it in step with the
// database is the caller's (live_boards.h). Safe from any thread.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <shared_mutex>
#include <string>
#include <vector>

#include "server/storage/board_period.h"
#include "server/storage/records.h"

namespace hs::server {

// A visible result as the boards need it: its line (without a rank) and
// its board.
struct IndexedResult : BoardEntry {
    std::string game;
    std::int32_t mode = 0;
};

// A result that the writer kept of a post, of the machine of this public id.
IndexedResult ResultOfPost(const PacketRecord& packet, const ScoreOutcome& score, const std::string& playerId = {});

class BoardIndex {
    struct Tables;

public:
    // The boards anew, built aside from the visible results given one by
    // one in any order (Reset puts them in place), so that the boards in
    // place are read on meanwhile.
    class Build {
    public:
        // The current week and day, and the banned UIDs, whose results are
        // left out.
        Build(TimeRange week, TimeRange day, std::set<std::string> banned);
        ~Build();
        Build(Build&&) noexcept;
        Build& operator=(Build&&) noexcept;
        // A visible result: on the boards of its times where it is its
        // player's best. Any number of a player's results may be given.
        void Offer(const IndexedResult& result);

    private:
        friend class BoardIndex;
        std::unique_ptr<Tables> tables_;
    };

    BoardIndex();
    ~BoardIndex();

    void Reset(Build build);
    // Everything anew: the current week and day, the best visible results
    // of every player of all time, of the week and of the day (more than the
    // best of each player is fine), and the banned UIDs.
    void Reset(TimeRange week, TimeRange day, const std::vector<IndexedResult>& all,
               const std::vector<IndexedResult>& ofWeek, const std::vector<IndexedResult>& ofDay,
               std::set<std::string> banned);
    // The week's or the day's boards anew for another range, from the best
    // visible results received in it.
    void ResetPeriod(BoardPeriod period, TimeRange range, const std::vector<IndexedResult>& results);
    // Newly visible results: each goes on the boards of its time where it is
    // its player's best. Giving a result twice changes nothing; a banned
    // UID's results are left out. A read meanwhile may see some of them on
    // the boards and not yet the others.
    void Add(const std::vector<IndexedResult>& results);
    // Every entry of a UID anew: whether it is banned now and its visible
    // results (for a hidden or shown result, a ban or its end).
    void ReplacePlayer(const std::string& uid, bool banned, const std::vector<IndexedResult>& results);

    // The period's range that the index holds (All: every time).
    TimeRange Held(BoardPeriod period) const;
    // The board of the query; none when its period is not one held (another
    // week or day).
    std::optional<Board> Read(const BoardQuery& query) const;
    // The all-time rank in its mode of a visible result: one more than the
    // players of the board ahead of it, its own player left out (so a banned
    // machine's result gets the rank it would have).
    std::int64_t RankOf(const IndexedResult& result) const;
    // The rank of RankOf for a result not (yet) on the boards; none when its
    // player's own best is ahead of it there.
    std::optional<std::int64_t> CandidateRank(const IndexedResult& result) const;

private:
    struct ModeBoards;

    mutable std::shared_mutex mutex_;
    std::unique_ptr<Tables> tables_;
};

}  // namespace hs::server
