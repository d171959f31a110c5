#include "server/storage/live_boards.h"

#include <chrono>
#include <optional>

#include "server/storage/board_source.h"
#include "server/storage/score_store.h"

namespace hs::server {

namespace {

// How long the watch waits for a change in one round (and so the longest
// wait of the store's end for it).
constexpr int kWatchRoundMs = 200;
// Others' packets are announced a batch at a time: gathered this long, they
// are loaded in a few queries rather than one a batch.
constexpr int kGatherMs = 50;

// Counts a moderation in progress for as long as it lives.
class Moderating {
public:
    explicit Moderating(std::atomic<int>& count, bool counts = true) : count_(counts ? &count : nullptr) {
        if (count_) ++*count_;
    }
    ~Moderating() {
        if (count_) --*count_;
    }
    Moderating(const Moderating&) = delete;
    Moderating& operator=(const Moderating&) = delete;

private:
    std::atomic<int>* count_;
};

}  // namespace

LiveBoards::LiveBoards(Reader read, std::unique_ptr<BoardWatch> watch, Clock clock)
    : read_(std::move(read)), watch_(std::move(watch)), clock_(std::move(clock)) {
    if (watch_) follower_ = std::thread([this] { Follow(); });
}

LiveBoards::~LiveBoards() {
    stop_ = true;
    if (follower_.joinable()) follower_.join();
}

void LiveBoards::Load() {
    if (loaded_) return;
    std::lock_guard<std::mutex> lock(changing_);
    if (loaded_) return;
    const std::int64_t now = clock_();
    PacketSet known;
    std::optional<BoardIndex::Build> build;
    read_([&](SqlConnection& db) {
        build.emplace(LoadBoards(db, PeriodRange(BoardPeriod::Week, now), PeriodRange(BoardPeriod::Day, now), known));
    });
    index_.Reset(std::move(*build));
    known_ = std::move(known);
    ++loads_;
    loaded_ = true;
}

void LiveBoards::Advance(BoardPeriod period, TimeRange range) {
    std::lock_guard<std::mutex> lock(changing_);
    if (!loaded_ || range.from <= index_.Held(period).from) return;
    std::vector<IndexedResult> results;
    read_([&](SqlConnection& db) { results = LoadBestResults(db, range); });
    index_.ResetPeriod(period, range, results);
}

bool LiveBoards::Read(const BoardQuery& query, Board& board) {
    Load();
    if (query.period != BoardPeriod::All) {
        // A later week or day than the one held: held from now on.
        const TimeRange range = PeriodRange(query.period, query.nowUtc);
        if (range.from > index_.Held(query.period).from) Advance(query.period, range);
    }
    if (!loaded_) return false;
    std::optional<Board> read = index_.Read(query);
    if (!read || !loaded_) return false;
    board = std::move(*read);
    return true;
}

bool LiveBoards::ReadHeld(const BoardQuery& query, Board& board) const {
    if (!loaded_ || moderating_ > 0) return false;
    // A later week or day than the one held is read by Read (Advance); the
    // index answers none for an earlier one.
    if (query.period != BoardPeriod::All &&
        PeriodRange(query.period, query.nowUtc).from > index_.Held(query.period).from)
        return false;
    std::optional<Board> read = index_.Read(query);
    if (!read || !loaded_ || moderating_ > 0) return false;
    board = std::move(*read);
    return true;
}

bool LiveBoards::RankOf(const IndexedResult& result, std::int64_t& rank) const {
    if (!loaded_) return false;
    rank = index_.RankOf(result);
    return loaded_;
}

bool LiveBoards::CandidateRankOf(const IndexedResult& result, std::optional<std::int64_t>& rank) const {
    if (!loaded_) return false;
    rank = index_.CandidateRank(result);
    return loaded_;
}

void LiveBoards::Committed(const std::vector<const PacketRecord*>& packets, const std::vector<PacketWrite>& writes) {
    std::vector<IndexedResult> visible;
    for (std::size_t i = 0; i < packets.size() && i < writes.size(); ++i) {
        const PacketRecord& packet = *packets[i];
        const PacketWrite& write = writes[i];
        if (!write.stored) continue;
        for (const ScoreOutcome& score : write.scores) {
            // The writer keeps an accepted result shown and a flagged one hidden.
            if (score.resultId && score.verdict == StoredVerdict::Accepted)
                visible.push_back(ResultOfPost(packet, score, write.playerId));
        }
    }
    std::vector<PacketId> kept;
    for (const PacketWrite& write : writes)
        if (write.stored) kept.push_back(write.packetId);
    {
        std::lock_guard<std::mutex> lock(changing_);
        // Not loaded: the load will find them in the database.
        if (loaded_) {
            index_.Add(visible);
            for (const PacketId packet : kept) known_.Insert(packet);
        }
        if (reloading_) {
            keptMeanwhile_.insert(keptMeanwhile_.end(), visible.begin(), visible.end());
            packetsMeanwhile_.insert(packetsMeanwhile_.end(), kept.begin(), kept.end());
        }
    }
    if (watch_ && !kept.empty()) watch_->Announce(kept);
}

void LiveBoards::Reposted(PacketId packet) {
    if (watch_) watch_->Announce({packet});
}

void LiveBoards::Moderated(const std::string& uid) {
    const Moderating moderating(moderating_);
    std::lock_guard<std::mutex> lock(changing_);
    if (reloading_) moderatedMeanwhile_.push_back(uid);
    if (!loaded_) return;
    ReadPlayers({uid});
}

void LiveBoards::ReadPlayers(const std::vector<std::string>& uids) {
    try {
        for (const std::string& uid : uids) {
            bool banned = false;
            std::vector<IndexedResult> results;
            read_([&](SqlConnection& db) {
                banned = IsBanned(db, uid);
                results = LoadPlayerResults(db, uid);
            });
            index_.ReplacePlayer(uid, banned, results);
        }
    } catch (const StoreError&) {
        loaded_ = false;  // loaded anew when next asked
    }
}

void LiveBoards::Forget() {
    std::lock_guard<std::mutex> lock(changing_);
    loaded_ = false;
}

void LiveBoards::CatchUp() {
    std::uint64_t load = 0;
    {
        std::lock_guard<std::mutex> lock(changing_);
        if (!loaded_) return;  // the load reads them all
        load = loads_;
    }
    try {
        // The ids alone, without holding the boards: what is read meanwhile
        // is known by the time they are compared, or loaded twice (which
        // changes nothing).
        std::vector<PacketId> kept;
        read_([&](SqlConnection& db) { kept = LoadPacketIds(db); });
        std::lock_guard<std::mutex> lock(changing_);
        if (!loaded_ || loads_ != load) return;  // loaded anew meanwhile
        std::vector<PacketId> missing;
        for (const PacketId packet : kept)
            if (!known_.Contains(packet)) missing.push_back(packet);
        if (missing.empty()) return;
        std::vector<IndexedResult> results;
        read_([&](SqlConnection& db) { results = LoadPacketResults(db, missing); });
        index_.Add(results);
        for (const PacketId packet : missing) known_.Insert(packet);  // read as kept
    } catch (const StoreError&) {
        Forget();  // loaded anew when next asked
    }
}

void LiveBoards::Reload() {
    {
        std::lock_guard<std::mutex> lock(changing_);
        if (!loaded_) return;  // loaded on its next use
        reloading_ = true;
    }
    const std::int64_t now = clock_();
    PacketSet known;
    std::optional<BoardIndex::Build> build;
    bool read = true;
    try {
        read_([&](SqlConnection& db) {
            build.emplace(LoadBoards(db, PeriodRange(BoardPeriod::Week, now), PeriodRange(BoardPeriod::Day, now), known));
        });
    } catch (const StoreError&) {
        read = false;
    }
    std::vector<IndexedResult> kept;
    std::vector<PacketId> packets;
    std::vector<std::string> moderated;
    const Moderating moderating(moderating_);
    std::lock_guard<std::mutex> lock(changing_);
    reloading_ = false;
    kept.swap(keptMeanwhile_);
    packets.swap(packetsMeanwhile_);
    moderated.swap(moderatedMeanwhile_);
    if (!read) {
        // The database answers (or fails, while it is away) until a use
        // loads the boards again.
        loaded_ = false;
        return;
    }
    if (!loaded_) return;  // set aside meanwhile: its next use loads them
    index_.Reset(std::move(*build));
    known_ = std::move(known);
    ++loads_;
    // What this process changed while the boards were read, which the read
    // may have missed.
    index_.Add(kept);
    for (const PacketId packet : packets) known_.Insert(packet);
    ReadPlayers(moderated);
}

void LiveBoards::Follow() {
    while (!stop_) {
        BoardChanges changes = watch_->Next(kWatchRoundMs);
        const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(kGatherMs);
        while (!changes.lost && !changes.unannounced && !changes.packets.empty() && !stop_) {
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                                  until - std::chrono::steady_clock::now()).count();
            if (left <= 0) break;
            BoardChanges more = watch_->Next(static_cast<int>(left));
            changes.lost = more.lost;
            changes.unannounced = more.unannounced;
            changes.packets.insert(changes.packets.end(), more.packets.begin(), more.packets.end());
            changes.uids.insert(changes.uids.end(), more.uids.begin(), more.uids.end());
        }
        if (changes.lost) {
            Reload();
            continue;
        }
        if (changes.unannounced) CatchUp();
        if (changes.packets.empty() && changes.uids.empty()) continue;
        const Moderating moderating(moderating_, !changes.uids.empty());
        std::lock_guard<std::mutex> lock(changing_);
        if (!loaded_) continue;
        std::vector<PacketId> others;
        for (const PacketId packet : changes.packets)
            if (!known_.Contains(packet)) others.push_back(packet);
        try {
            std::vector<IndexedResult> kept;
            std::vector<PacketId> found;  // known from now on: a packet not (yet) kept is not
            std::vector<std::pair<bool, std::vector<IndexedResult>>> players(changes.uids.size());
            read_([&](SqlConnection& db) {
                if (!others.empty()) kept = LoadPacketResults(db, others, &found);
                for (std::size_t i = 0; i < changes.uids.size(); ++i)
                    players[i] = {IsBanned(db, changes.uids[i]), LoadPlayerResults(db, changes.uids[i])};
            });
            index_.Add(kept);
            for (const PacketId packet : found) known_.Insert(packet);
            for (std::size_t i = 0; i < changes.uids.size(); ++i)
                index_.ReplacePlayer(changes.uids[i], players[i].first, players[i].second);
        } catch (const StoreError&) {
            loaded_ = false;
        }
    }
}

}  // namespace hs::server
