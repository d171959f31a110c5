// The records that the score store keeps and answers: a posted packet with
// its weighed results, the outcome of a post, boards, a player's results and
// the moderation records. Plain values; texts are UTF-8.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace hs::server {

using ResultId = std::int64_t;
using PacketId = std::int64_t;

// The verdict of one weighed score. Rejected scores are not kept as results:
// the store keeps only what the answer to the post needs (name, points, mode,
// reasons), so that a repost answers the same.
enum class StoredVerdict { Accepted, Flagged, Rejected };

// A kept result's review by a moderator. A flagged result is held for one:
// kept, off the boards until a moderator accepts it (shown) or rejects it
// (kept off).
enum class ReviewState { None, Pending, Accepted, Rejected };

// Every field of one Score of a report, as parsed. `mode` is the report's
// Level (0..9); `ptime` is active play in tenths of a second; `tstamp` and the
// five stat texts are kept as the report wrote them.
struct ResultFields {
    std::string name;
    std::int32_t points = 0;
    std::int32_t mode = 0;
    std::int32_t ptime = 0;
    std::int32_t mknum = 0;   // mouse clicks
    std::int32_t kknum = 0;   // key presses
    std::int32_t mlen = 0;    // mouse travel
    std::int32_t psp = 0;     // processor clock
    std::int32_t ran = 0;
    std::int32_t rin = 0;     // checksum of the settings file
    std::int32_t rdl = 0;     // checksum of the library
    std::int32_t rex = 0;     // checksum of the game's executable
    std::string tstamp;       // "yy:mm:dd:hh:mm:ss"
    std::string pstat, tstat, lstat, sstat, llstat;
};

// One score of a packet with the verdict that weighing gave it.
struct WeighedResult {
    ResultFields fields;
    StoredVerdict verdict = StoredVerdict::Accepted;
    std::vector<std::string> reasons;  // "rule: detail"; empty when accepted
    // The first kept result of the same play by this machine under this name
    // (a game sends its whole table again with each new score): this one is
    // that play sent again, and the writer gives it the first one's state, so
    // that a moderator decides a play once. 0: the first of its play.
    std::int64_t samePlayOf = 0;
};

// A verified packet to keep, with its results in report order.
struct PacketRecord {
    std::string digest;         // 32 uppercase hex digits: the packet's identity
    std::string game;           // the configured game name (GName)
    std::int64_t receivedUtc = 0;  // seconds since 1970-01-01 00:00 UTC
    std::string clientAddress;
    std::string uid;            // the report's machine UID (32 hex digits)
    // The player's public id (never the UID) for a machine the store has no
    // id of yet; one it has keeps its own.
    std::string playerId;
    std::string gameVer;
    std::string gameId;
    std::int64_t sizeBytes = 0; // bytes of the posted packet
    std::vector<WeighedResult> results;
    // The most names of one machine on a board (a game's mode): a result
    // under a further name is held for review (flagged, "names: ..."), unless
    // a moderator accepted a result of that name on that board before. 0:
    // no limit.
    std::int64_t maxNamesPerMachine = 0;
};

// What the store kept of one score of a post.
struct ScoreOutcome {
    std::int32_t position = 0;  // index of the Score in the report
    std::string name;
    std::int32_t points = 0;
    std::int32_t mode = 0;
    StoredVerdict verdict = StoredVerdict::Accepted;
    std::vector<std::string> reasons;
    std::optional<ResultId> resultId;  // none for a rejected score
    // The result's all-time rank in its mode at the time of asking; none when
    // it is off the boards (flagged, hidden, rejected). A banned machine's
    // result gets the rank it would have, so that its answer looks normal.
    std::optional<std::int64_t> rank;
};

// The outcome of storing a packet. A repost (same digest) stores nothing and
// gives the outcome kept for the first post, with `repost` set.
struct PostOutcome {
    bool repost = false;
    PacketId packetId = 0;
    std::int64_t receivedUtc = 0;   // of the first post
    std::vector<ScoreOutcome> scores;
};

enum class BoardPeriod {
    All,   // every result
    Week,  // received in this ISO week: from Monday 00:00 UTC
    Day,   // received today: from 00:00 UTC
};

struct BoardQuery {
    std::string game;
    std::int32_t mode = 0;
    BoardPeriod period = BoardPeriod::All;
    std::int64_t nowUtc = 0;   // the time that "this week" and "today" are of
    std::int64_t limit = 10;   // taken as 0..1000
    std::int64_t offset = 0;   // a negative one as 0
};

// One line of a board: the best visible result of one player (UID + name).
struct BoardEntry {
    std::int64_t rank = 0;     // 1-based, over the whole board
    ResultId resultId = 0;
    std::string uid;           // for moderators: never shown in public
    std::string playerId;      // the public id of the machine
    std::string name;
    std::int32_t points = 0;
    std::int32_t ptime = 0;
    std::string tstamp;
    std::int64_t receivedUtc = 0;
};

struct Board {
    std::vector<BoardEntry> entries;  // the page asked for
    std::int64_t total = 0;           // players on the whole board
};

// Points per second of active play of a population of results.
struct PlayRate {
    std::int64_t results = 0;  // how many
    double quantile = 0;       // the value at the quantile asked for (0 with none)
};

// One shown result of a game's mode as a moderator's picture of the board
// draws it, beside a result held for review.
struct BoardPlay {
    ResultId id = 0;
    std::int32_t points = 0;
    std::int32_t ptime = 0;  // active play, tenths of a second
    std::string pstat;       // its score changes, as the report wrote them
    // On the board by a moderator's decision (held and accepted, or
    // flagged and shown by hand), not by the rules alone.
    bool moderated = false;
};

// The shown results of a mode for that picture: how many there are, and
// those drawn (all of them, or the highest and an even share of the rest).
struct BoardPlays {
    std::int64_t results = 0;
    std::vector<BoardPlay> plays;  // in board order
};

// A stored result with everything known about it.
struct ResultRecord {
    ResultId id = 0;
    PacketId packetId = 0;
    std::string game;
    std::string uid;
    std::string playerId;  // the machine's public id
    std::string gameVer;
    std::string gameId;
    std::int64_t receivedUtc = 0;
    std::int32_t position = 0;
    ResultFields fields;
    StoredVerdict verdict = StoredVerdict::Accepted;
    std::vector<std::string> reasons;
    bool hidden = false;  // off the boards (flagged results start hidden)
    ReviewState review = ReviewState::None;
    // A rejected result's reason as the moderator gave it, which the
    // player may see (the player API); empty otherwise.
    std::string reviewNote;
    // The first result of the same play of this machine and name when this
    // one is that play sent again (decided with it, never in the queue of
    // its own); 0 for the first.
    ResultId samePlayOf = 0;
};

// A machine's results in one game, newest first, and the names it used.
struct PlayerRecord {
    std::string uid;
    std::string playerId;  // the public id; empty when the machine has none yet
    bool banned = false;
    std::vector<std::string> names;      // every name seen from this UID, first seen first
    std::vector<ResultRecord> results;   // in this game
};

// The kept results of the same play as a result about to be kept (the same
// mode, points, time stamp, activity, histograms and logs).
struct SamePlays {
    // The first of another machine or another name: a replay.
    std::optional<ResultId> otherPlayer;
    // The first of the same machine and name: the play sent again.
    std::optional<ResultId> samePlayer;
    bool operator==(const SamePlays& other) const {
        return otherPlayer == other.otherPlayer && samePlayer == other.samePlayer;
    }
};

struct BanRecord {
    std::string uid;
    std::int64_t sinceUtc = 0;
    std::string actor;
    std::string note;
};

// One moderation step, as recorded.
struct ModerationAction {
    std::int64_t id = 0;
    std::int64_t atUtc = 0;
    // "hide", "unhide", "accept", "reject", "ban", "unban"; the console's
    // accounts: "user-add", "user-passwd", "user-remove"
    std::string action;
    std::string target;   // result id, UID or account name
    std::string actor;
    std::string note;
};

const char* VerdictName(StoredVerdict verdict);  // "accepted", "flagged", "rejected"
std::optional<StoredVerdict> VerdictFromName(const std::string& name);
const char* ReviewName(ReviewState review);  // "", "pending", "accepted", "rejected"
ReviewState ReviewFromName(const std::string& name);  // None for anything else

}  // namespace hs::server
