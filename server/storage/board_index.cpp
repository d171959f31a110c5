#include "server/storage/board_index.h"

#include <ext/pb_ds/assoc_container.hpp>
#include <ext/pb_ds/tree_policy.hpp>

#include <algorithm>
#include <mutex>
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
using Player = std::pair<std::string, std::string>;  // UID, name

Key KeyOf(const IndexedResult& r) { return Key{r.points, r.receivedUtc, r.resultId}; }

bool Within(const TimeRange& range, std::int64_t utc) { return utc >= range.from && utc < range.to; }

// One board: each player's best, in board order.
struct Ladder {
    OrderTree order;
    std::map<Player, Key> best;

    void Offer(const IndexedResult& r) {
        const Key key = KeyOf(r);
        auto [at, fresh] = best.emplace(Player(r.uid, r.name), key);
        if (!fresh) {
            if (!Ahead()(key, at->second)) return;  // not better, or the same result again
            order.erase(at->second);
            at->second = key;
        }
        order.insert({key, static_cast<const BoardEntry&>(r)});
    }

    void RemoveUid(const std::string& uid) {
        auto at = best.lower_bound(Player(uid, std::string()));
        while (at != best.end() && at->first.first == uid) {
            order.erase(at->second);
            at = best.erase(at);
        }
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
};

BoardIndex::BoardIndex() : tables_(std::make_unique<Tables>()) {}
BoardIndex::~BoardIndex() = default;

void BoardIndex::Reset(TimeRange week, TimeRange day, const std::vector<IndexedResult>& all,
                       const std::vector<IndexedResult>& ofWeek, const std::vector<IndexedResult>& ofDay,
                       std::set<std::string> banned) {
    // Built aside, so that the boards are read on while it loads.
    auto tables = std::make_unique<Tables>();
    tables->week = week;
    tables->day = day;
    tables->banned = std::move(banned);
    for (const IndexedResult& r : all)
        if (!tables->banned.count(r.uid)) tables->Of(r).all.Offer(r);
    for (const IndexedResult& r : ofWeek)
        if (!tables->banned.count(r.uid) && Within(week, r.receivedUtc)) tables->Of(r).week.Offer(r);
    for (const IndexedResult& r : ofDay)
        if (!tables->banned.count(r.uid) && Within(day, r.receivedUtc)) tables->Of(r).day.Offer(r);
    std::unique_lock<std::shared_mutex> lock(mutex_);
    tables_.swap(tables);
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
    std::unique_lock<std::shared_mutex> lock(mutex_);
    for (const IndexedResult& r : results) tables_->Add(r);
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
            const auto own = boards->all.best.find(Player(result.uid, result.name));
            if (own != boards->all.best.end() && Ahead()(own->second, KeyOf(result))) return std::nullopt;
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
    const auto own = boards->all.best.find(Player(result.uid, result.name));
    if (own != boards->all.best.end() && Ahead()(own->second, key)) --ahead;
    return 1 + ahead;
}

}  // namespace hs::server
