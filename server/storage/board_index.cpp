#include "server/storage/board_index.h"

#include <ext/pb_ds/assoc_container.hpp>
#include <ext/pb_ds/tree_policy.hpp>

#include <algorithm>
#include <atomic>
#include <deque>
#include <mutex>
#include <thread>
#include <unordered_map>
#include <utility>

namespace hs::server {

namespace {

// A result's place on a board.
struct Key {
    std::int32_t points;
    std::int64_t receivedUtc;
    ResultId id;
};

// Board order: more points first, then the earlier received, then the lower id.
struct Ahead {
    bool operator()(const Key& a, const Key& b) const {
        if (a.points != b.points) return a.points > b.points;
        if (a.receivedUtc != b.receivedUtc) return a.receivedUtc < b.receivedUtc;
        return a.id < b.id;
    }
};

using OrderTree = __gnu_pbds::tree<Key, BoardEntry, Ahead, __gnu_pbds::rb_tree_tag,
                                   __gnu_pbds::tree_order_statistics_node_update>;

Key KeyOf(const IndexedResult& r) { return Key{r.points, r.receivedUtc, r.resultId}; }

// The most threads that put a load's results on the boards.
constexpr std::size_t kSettleThreads = 8;

bool Within(const TimeRange& range, std::int64_t utc) { return utc >= range.from && utc < range.to; }

// One board: each player's best, in board order.
struct Ladder {
    OrderTree order;
    // Each player's best, by UID, then name (hashed: a board's load offers
    // each of its results here).
    std::unordered_map<std::string, std::unordered_map<std::string, Key>> best;

    const Key* BestOf(const std::string& uid, const std::string& name) const {
        const auto names = best.find(uid);
        if (names == best.end()) return nullptr;
        const auto at = names->second.find(name);
        return at == names->second.end() ? nullptr : &at->second;
    }

    void Offer(const IndexedResult& r) {
        const Key key = KeyOf(r);
        auto [at, fresh] = best[r.uid].try_emplace(r.name, key);
        if (!fresh) {
            if (!Ahead()(key, at->second)) return;  // not better, or the same result again
            order.erase(at->second);
            at->second = key;
        }
        order.insert({key, static_cast<const BoardEntry&>(r)});
    }

    // The first offer of a player, of results offered in board order: its
    // best, put at the end of the tree (Settle).
    // `entry` is moved from when it goes on the board (the tree copies
    // what it is given: the pair is made of the entry's own texts).
    void Append(const Key& key, BoardEntry& entry) {
        if (best[entry.uid].try_emplace(entry.name, key).second) order.insert({key, std::move(entry)});
    }

    void RemoveUid(const std::string& uid) {
        const auto names = best.find(uid);
        if (names == best.end()) return;
        for (const auto& [name, key] : names->second) order.erase(key);
        best.erase(names);
    }

    void Clear() {
        order.clear();
        best.clear();
    }
};

}  // namespace

IndexedResult ResultOfPost(const PacketRecord& packet, const ScoreOutcome& score, const std::string& playerId) {
    IndexedResult r;
    r.resultId = score.resultId.value_or(0);
    r.game = packet.game;
    r.mode = score.mode;
    r.uid = packet.uid;
    r.playerId = playerId;
    r.name = score.name;
    r.points = score.points;
    r.receivedUtc = packet.receivedUtc;
    const auto position = static_cast<std::size_t>(score.position);
    if (position < packet.results.size()) {
        r.ptime = packet.results[position].fields.ptime;
        r.tstamp = packet.results[position].fields.tstamp;
    }
    return r;
}

struct BoardIndex::ModeBoards {
    Ladder all, week, day;
    // The visible results given while the boards are built, put on them at
    // once by Settle, in board order: a player's first is its best, found
    // with one look-up, and each tree is filled along its right edge, which
    // stays in the cache (filled in the order read, it misses at each step).
    std::deque<BoardEntry> staged;
    std::vector<std::pair<Key, BoardEntry*>> stagedOrder;

    void Stage(const IndexedResult& r) {
        staged.push_back(static_cast<const BoardEntry&>(r));
        stagedOrder.emplace_back(KeyOf(r), &staged.back());
    }

    void Settle(const TimeRange& weekRange, const TimeRange& dayRange) {
        std::sort(stagedOrder.begin(), stagedOrder.end(),
                  [](const auto& a, const auto& b) { return Ahead()(a.first, b.first); });
        for (const auto& [key, entry] : stagedOrder) {
            if (Within(dayRange, entry->receivedUtc)) {
                BoardEntry copy = *entry;
                day.Append(key, copy);
            }
            if (Within(weekRange, entry->receivedUtc)) {
                BoardEntry copy = *entry;
                week.Append(key, copy);
            }
            all.Append(key, *entry);  // its last use
        }
        staged = {};
        stagedOrder = {};
    }

    Ladder& Of(BoardPeriod period) {
        return period == BoardPeriod::Week ? week : period == BoardPeriod::Day ? day : all;
    }
};

struct BoardIndex::Tables {
    TimeRange week{0, 0};
    TimeRange day{0, 0};
    std::map<std::pair<std::string, std::int32_t>, ModeBoards> boards;  // by game and mode
    std::set<std::string> banned;

    ModeBoards& Of(const IndexedResult& r) { return boards[{r.game, r.mode}]; }

    const ModeBoards* Find(const std::string& game, std::int32_t mode) const {
        const auto at = boards.find({game, mode});
        return at == boards.end() ? nullptr : &at->second;
    }

    void Add(const IndexedResult& r) {
        if (banned.count(r.uid)) return;
        ModeBoards& boards = Of(r);
        boards.all.Offer(r);
        if (Within(week, r.receivedUtc)) boards.week.Offer(r);
        if (Within(day, r.receivedUtc)) boards.day.Offer(r);
    }

    // Add while built (Build), then Settle.
    void Stage(const IndexedResult& r) {
        if (!banned.empty() && banned.count(r.uid)) return;
        Of(r).Stage(r);
    }

    // Each game's and mode's boards on a thread of their own.
    void Settle() {
        std::vector<ModeBoards*> all;
        for (auto& [mode, ladders] : boards) all.push_back(&ladders);
        const std::size_t threads = std::min<std::size_t>(
            all.size(), std::clamp<std::size_t>(std::thread::hardware_concurrency() / 2, 1, kSettleThreads));
        std::atomic<std::size_t> next{0};
        auto work = [&] {
            for (std::size_t i = next++; i < all.size(); i = next++) all[i]->Settle(week, day);
        };
        std::vector<std::thread> helpers;
        for (std::size_t t = 1; t < threads; ++t) helpers.emplace_back(work);
        work();
        for (std::thread& helper : helpers) helper.join();
    }
};

BoardIndex::BoardIndex() : tables_(std::make_unique<Tables>()) {}
BoardIndex::~BoardIndex() = default;

BoardIndex::Build::Build(TimeRange week, TimeRange day, std::set<std::string> banned)
    : tables_(std::make_unique<Tables>()) {
    tables_->week = week;
    tables_->day = day;
    tables_->banned = std::move(banned);
}
BoardIndex::Build::~Build() = default;
BoardIndex::Build::Build(Build&&) noexcept = default;
BoardIndex::Build& BoardIndex::Build::operator=(Build&&) noexcept = default;

void BoardIndex::Build::Offer(const IndexedResult& result) { tables_->Stage(result); }

void BoardIndex::Reset(Build build) {
    build.tables_->Settle();
    std::unique_lock<std::shared_mutex> lock(mutex_);
    tables_.swap(build.tables_);
}

void BoardIndex::Reset(TimeRange week, TimeRange day, const std::vector<IndexedResult>& all,
                       const std::vector<IndexedResult>& ofWeek, const std::vector<IndexedResult>& ofDay,
                       std::set<std::string> banned) {
    Build build(week, day, std::move(banned));
    Tables& tables = *build.tables_;
    for (const IndexedResult& r : all)
        if (!tables.banned.count(r.uid)) tables.Of(r).all.Offer(r);
    for (const IndexedResult& r : ofWeek)
        if (!tables.banned.count(r.uid) && Within(week, r.receivedUtc)) tables.Of(r).week.Offer(r);
    for (const IndexedResult& r : ofDay)
        if (!tables.banned.count(r.uid) && Within(day, r.receivedUtc)) tables.Of(r).day.Offer(r);
    Reset(std::move(build));
}

void BoardIndex::ResetPeriod(BoardPeriod period, TimeRange range, const std::vector<IndexedResult>& results) {
    if (period == BoardPeriod::All) return;
    std::unique_lock<std::shared_mutex> lock(mutex_);
    (period == BoardPeriod::Week ? tables_->week : tables_->day) = range;
    for (auto& [mode, boards] : tables_->boards) boards.Of(period).Clear();
    for (const IndexedResult& r : results)
        if (!tables_->banned.count(r.uid) && Within(range, r.receivedUtc)) tables_->Of(r).Of(period).Offer(r);
}

void BoardIndex::Add(const std::vector<IndexedResult>& results) {
    // One result at a time: a batch's results (a hundred or more, each a few
    // lookups in boards of a million players) held the boards from every
    // page for a millisecond; a page now waits for one result at most.
    for (const IndexedResult& r : results) {
        std::unique_lock<std::shared_mutex> lock(mutex_);
        tables_->Add(r);
    }
}

void BoardIndex::ReplacePlayer(const std::string& uid, bool banned, const std::vector<IndexedResult>& results) {
    std::unique_lock<std::shared_mutex> lock(mutex_);
    for (auto& [mode, boards] : tables_->boards) {
        boards.all.RemoveUid(uid);
        boards.week.RemoveUid(uid);
        boards.day.RemoveUid(uid);
    }
    if (banned) {
        tables_->banned.insert(uid);
        return;
    }
    tables_->banned.erase(uid);
    for (const IndexedResult& r : results)
        if (r.uid == uid) tables_->Add(r);
}

TimeRange BoardIndex::Held(BoardPeriod period) const {
    std::shared_lock<std::shared_mutex> lock(mutex_);
    if (period == BoardPeriod::Week) return tables_->week;
    if (period == BoardPeriod::Day) return tables_->day;
    return PeriodRange(BoardPeriod::All, 0);
}

std::optional<Board> BoardIndex::Read(const BoardQuery& query) const {
    const TimeRange range = PeriodRange(query.period, query.nowUtc);
    const std::int64_t limit = std::clamp<std::int64_t>(query.limit, 0, 1000);
    const std::int64_t offset = std::max<std::int64_t>(query.offset, 0);
    std::shared_lock<std::shared_mutex> lock(mutex_);
    if (query.period != BoardPeriod::All) {
        const TimeRange held = query.period == BoardPeriod::Week ? tables_->week : tables_->day;
        if (held.from != range.from || held.to != range.to) return std::nullopt;
    }
    Board board;
    const ModeBoards* boards = tables_->Find(query.game, query.mode);
    if (!boards) return board;
    const Ladder& ladder = query.period == BoardPeriod::Week ? boards->week
                           : query.period == BoardPeriod::Day ? boards->day
                                                              : boards->all;
    board.total = static_cast<std::int64_t>(ladder.order.size());
    if (offset >= board.total) return board;
    std::int64_t rank = offset;
    for (auto at = ladder.order.find_by_order(static_cast<std::size_t>(offset));
         at != ladder.order.end() && rank < offset + limit; ++at) {
        board.entries.push_back(at->second);
        board.entries.back().rank = ++rank;
    }
    return board;
}

std::optional<std::int64_t> BoardIndex::CandidateRank(const IndexedResult& result) const {
    {
        std::shared_lock<std::shared_mutex> lock(mutex_);
        const ModeBoards* boards = tables_->Find(result.game, result.mode);
        if (boards) {
            const Key* own = boards->all.BestOf(result.uid, result.name);
            if (own && Ahead()(*own, KeyOf(result))) return std::nullopt;
        }
    }
    return RankOf(result);
}

std::int64_t BoardIndex::RankOf(const IndexedResult& result) const {
    const Key key = KeyOf(result);
    std::shared_lock<std::shared_mutex> lock(mutex_);
    const ModeBoards* boards = tables_->Find(result.game, result.mode);
    if (!boards) return 1;
    std::int64_t ahead = static_cast<std::int64_t>(boards->all.order.order_of_key(key));
    // Its own player's best counts among those ahead when it is another
    // result than this one.
    const Key* own = boards->all.BestOf(result.uid, result.name);
    if (own && Ahead()(*own, key)) --ahead;
    return 1 + ahead;
}

}  // namespace hs::server
