#include "server/storage/migrations.h"

#include <ctime>

#include "server/storage/score_store.h"
#include "server/storage/sql_connection.h"
#include "server/storage/sql_dialect.h"
#include "server/storage/sql_transaction.h"

namespace hs::server {

namespace {

// Results keep every field of the report's Score. Rejected scores are kept
// in rejections only as far as the answer to a repost needs them.
constexpr const char* kScores = R"SQL(
CREATE TABLE games (
  id {ID},
  name TEXT NOT NULL UNIQUE
);
CREATE TABLE players (
  id {ID},
  uid TEXT NOT NULL UNIQUE,
  first_seen_utc BIGINT NOT NULL,
  last_seen_utc BIGINT NOT NULL
);
CREATE TABLE player_names (
  player_id BIGINT NOT NULL REFERENCES players (id),
  name TEXT NOT NULL,
  first_seen_utc BIGINT NOT NULL,
  PRIMARY KEY (player_id, name)
);
CREATE TABLE packets (
  id {ID},
  digest TEXT NOT NULL UNIQUE,
  game_id BIGINT NOT NULL REFERENCES games (id),
  received_utc BIGINT NOT NULL,
  client_address TEXT NOT NULL,
  uid TEXT NOT NULL,
  game_ver TEXT NOT NULL,
  game_ident TEXT NOT NULL,
  size_bytes BIGINT NOT NULL
);
CREATE TABLE results (
  id {ID},
  packet_id BIGINT NOT NULL REFERENCES packets (id),
  position INTEGER NOT NULL,
  game_id BIGINT NOT NULL REFERENCES games (id),
  player_id BIGINT NOT NULL REFERENCES players (id),
  uid TEXT NOT NULL,
  received_utc BIGINT NOT NULL,
  name TEXT NOT NULL,
  points INTEGER NOT NULL,
  mode INTEGER NOT NULL CHECK (mode BETWEEN 0 AND 9),
  ptime INTEGER NOT NULL,
  mknum INTEGER NOT NULL,
  kknum INTEGER NOT NULL,
  mlen INTEGER NOT NULL,
  psp INTEGER NOT NULL,
  ran INTEGER NOT NULL,
  rin INTEGER NOT NULL,
  rdl INTEGER NOT NULL,
  rex INTEGER NOT NULL,
  tstamp TEXT NOT NULL,
  pstat TEXT NOT NULL,
  tstat TEXT NOT NULL,
  lstat TEXT NOT NULL,
  sstat TEXT NOT NULL,
  llstat TEXT NOT NULL,
  verdict TEXT NOT NULL CHECK (verdict IN ('accepted', 'flagged')),
  reasons TEXT NOT NULL,
  hidden INTEGER NOT NULL CHECK (hidden IN (0, 1)),
  UNIQUE (packet_id, position)
);
CREATE INDEX results_board ON results (game_id, mode, hidden, points DESC, received_utc, id);
CREATE INDEX results_player ON results (uid, game_id);
CREATE TABLE rejections (
  packet_id BIGINT NOT NULL REFERENCES packets (id),
  position INTEGER NOT NULL,
  name TEXT NOT NULL,
  points INTEGER NOT NULL,
  mode INTEGER NOT NULL,
  reasons TEXT NOT NULL,
  PRIMARY KEY (packet_id, position)
)
)SQL";

constexpr const char* kModeration = R"SQL(
CREATE TABLE bans (
  uid TEXT PRIMARY KEY,
  since_utc BIGINT NOT NULL,
  actor TEXT NOT NULL,
  note TEXT NOT NULL
);
CREATE TABLE moderation_actions (
  id {ID},
  at_utc BIGINT NOT NULL,
  action TEXT NOT NULL,
  target TEXT NOT NULL,
  actor TEXT NOT NULL,
  note TEXT NOT NULL
)
)SQL";

// The boards' notices of moderation (see postgres/postgres_board_watch.h):
// every server listening on the database learns the changes of visibility
// and bans by any of them, or by the admin command, at commit. (The packets
// kept are announced by their server after the commit: a notice in the
// posts' transaction would hold PostgreSQL's lock of the notice queue
// through each commit's flush, one server's commit after another's.)
constexpr const char* kBoardNotices = R"SQL(
CREATE FUNCTION hscore_notice_uid() RETURNS trigger LANGUAGE plpgsql AS $$
BEGIN
  IF TG_OP = 'DELETE' THEN
    PERFORM pg_notify('hscore_boards', 'u' || OLD.uid);
  ELSE
    PERFORM pg_notify('hscore_boards', 'u' || NEW.uid);
  END IF;
  RETURN NULL;
END $$;
CREATE TRIGGER results_notice AFTER UPDATE OF hidden ON results
  FOR EACH ROW WHEN (OLD.hidden IS DISTINCT FROM NEW.hidden) EXECUTE FUNCTION hscore_notice_uid();
CREATE TRIGGER bans_notice AFTER INSERT OR DELETE ON bans
  FOR EACH ROW EXECUTE FUNCTION hscore_notice_uid()
)SQL";

// Review and the players' public names:
// - a packet is unique within its game, not across games, so that a packet
//   posted first to another game's address does not keep it off its own;
// - a result's review by a moderator: '' none asked, 'pending' held off the
//   boards until a moderator decides, 'accepted' or 'rejected' decided. The
//   flagged results kept so far were held for a moderator: hidden ones
//   still wait, shown ones were let through;
// - a player's public id (derived from the UID with the server's secret;
//   '' none yet), given to the players kept before when a server first
//   starts after this migration.
// SQLite cannot drop a table's UNIQUE constraint: packets is rebuilt, its
// rows and ids kept, with the foreign keys that point at it left as they
// are (the migration runs with their enforcement off, and checks them
// before its commit).
constexpr const char* kReviewSqlite = R"SQL(
CREATE TABLE packets_by_game (
  id INTEGER PRIMARY KEY,
  digest TEXT NOT NULL,
  game_id BIGINT NOT NULL REFERENCES games (id),
  received_utc BIGINT NOT NULL,
  client_address TEXT NOT NULL,
  uid TEXT NOT NULL,
  game_ver TEXT NOT NULL,
  game_ident TEXT NOT NULL,
  size_bytes BIGINT NOT NULL,
  UNIQUE (game_id, digest)
);
INSERT INTO packets_by_game (id, digest, game_id, received_utc, client_address, uid, game_ver, game_ident,
                             size_bytes)
  SELECT id, digest, game_id, received_utc, client_address, uid, game_ver, game_ident, size_bytes FROM packets;
DROP TABLE packets;
ALTER TABLE packets_by_game RENAME TO packets;
)SQL";

constexpr const char* kReviewPostgres = R"SQL(
ALTER TABLE packets DROP CONSTRAINT packets_digest_key;
ALTER TABLE packets ADD CONSTRAINT packets_game_digest_key UNIQUE (game_id, digest);
)SQL";

constexpr const char* kReview = R"SQL(
ALTER TABLE results ADD COLUMN review TEXT NOT NULL DEFAULT ''
  CHECK (review IN ('', 'pending', 'accepted', 'rejected'));
UPDATE results SET review = CASE WHEN hidden = 1 THEN 'pending' ELSE 'accepted' END WHERE verdict = 'flagged';
CREATE INDEX results_review ON results (review, game_id);
ALTER TABLE players ADD COLUMN public_id TEXT NOT NULL DEFAULT '';
CREATE UNIQUE INDEX players_public_id ON players (public_id) WHERE public_id <> ''
)SQL";

// The results by their play's time stamp, for the search of the same play
// kept for another player (a post's every result is looked up): without it
// the search reads every result of the same mode and points.
constexpr const char* kPlays = R"SQL(
CREATE INDEX results_play ON results (game_id, tstamp, points)
)SQL";

// The moderators' console: its accounts and their sessions (by the hash of
// the token, never the token), and a rejected result's reason as the
// moderator gave it, which its player may see.
constexpr const char* kConsole = R"SQL(
CREATE TABLE console_users (
  id {ID},
  name TEXT NOT NULL UNIQUE,
  role TEXT NOT NULL CHECK (role IN ('moderator', 'admin')),
  password_hash TEXT NOT NULL,
  created_utc BIGINT NOT NULL,
  password_utc BIGINT NOT NULL
);
CREATE TABLE console_sessions (
  token_hash TEXT PRIMARY KEY,
  user_id BIGINT NOT NULL REFERENCES console_users (id),
  created_utc BIGINT NOT NULL,
  last_used_utc BIGINT NOT NULL,
  client_address TEXT NOT NULL
);
CREATE INDEX console_sessions_user ON console_sessions (user_id);
ALTER TABLE results ADD COLUMN review_note TEXT NOT NULL DEFAULT '';
CREATE INDEX moderation_actions_target ON moderation_actions (target)
)SQL";

// A play sent again by its machine under the same name (a game sends its
// whole table with each new score): the copy names the play's first result,
// takes its state and is decided with it (0: the first of its play).
constexpr const char* kSamePlays = R"SQL(
ALTER TABLE results ADD COLUMN same_play_of BIGINT NOT NULL DEFAULT 0;
CREATE INDEX results_same_play ON results (same_play_of) WHERE same_play_of <> 0
)SQL";

// The limit of names per machine reads a machine's names on a board, not
// its results: each name's first result is the first entry of the name in
// results_player (a look-up a name, however many results the machine has),
// and the names a moderator let through are the few rows of
// results_accepted. The index by UID alone served only its first column.
constexpr const char* kMachineNames = R"SQL(
DROP INDEX results_player;
CREATE INDEX results_player ON results (uid, game_id, mode, name, id);
CREATE INDEX results_accepted ON results (uid, game_id, mode, name) WHERE review = 'accepted'
)SQL";

// The repeats kept before migration 7, each an entry of the queue of its
// own, become copies of their play's first result (the same play of the
// machine and name: the fields that the search for it compares), as posts
// keep them now. Every row stays with its own reasons. A waiting copy takes
// its first's state where the first was decided (accepted or rejected by a
// moderator, hidden by hand, or let through by the rules); of a waiting
// first it waits with it, off the queue. A copy decided on its own keeps
// its decision. The plays come from one grouping of the results (each
// play's first, of the plays kept more than once), then joined to their
// rows along results_play (the UID as an expression keeps SQLite off
// results_player, all of a machine and name's results for each play): no
// search of each result's play.
constexpr const char* kLinkedRepeats = R"SQL(
UPDATE results SET same_play_of = plays.first
FROM (SELECT MIN(id) AS first, game_id, tstamp, points, uid, name, mode, ptime, mknum, kknum, mlen, pstat, tstat,
             lstat, sstat, llstat
      FROM results
      GROUP BY game_id, tstamp, points, uid, name, mode, ptime, mknum, kknum, mlen, pstat, tstat, lstat, sstat, llstat
      HAVING COUNT(*) > 1) AS plays
WHERE results.same_play_of = 0 AND results.id <> plays.first AND results.game_id = plays.game_id
  AND results.tstamp = plays.tstamp AND results.points = plays.points AND results.uid || '' = plays.uid
  AND results.name = plays.name AND results.mode = plays.mode AND results.ptime = plays.ptime
  AND results.mknum = plays.mknum AND results.kknum = plays.kknum AND results.mlen = plays.mlen
  AND results.pstat = plays.pstat AND results.tstat = plays.tstat AND results.lstat = plays.lstat
  AND results.sstat = plays.sstat AND results.llstat = plays.llstat;
UPDATE results SET verdict = firsts.verdict, hidden = firsts.hidden, review = firsts.review,
  review_note = firsts.review_note
FROM results AS firsts
WHERE results.same_play_of <> 0 AND results.review = 'pending' AND firsts.id = results.same_play_of
  AND firsts.review <> 'pending'
)SQL";

// A post's look-up of the first result of a play of its machine and name
// (packet_writer.cpp), with the machine's row held: one seek among the
// machine's first results. results_play alone read every result of the
// same time stamp and points, of every machine (a replay's copies, or
// many machines sending one play), and results_player every result of
// the machine and name (a game sends its whole table with each score).
constexpr const char* kFirstPlays = R"SQL(
CREATE INDEX results_first_play ON results (uid, game_id, tstamp, points, mode, name) WHERE same_play_of = 0
)SQL";

// Migration 10's index goes again. The writer now looks a play up under
// its machine's row only for a result held for review (few posts), along
// results_player (the machine and name's results); the index covered every
// machine's first result, nearly every result, and cost every insert of the
// one writer about a fifth of its work.
constexpr const char* kNoFirstPlays = R"SQL(
DROP INDEX results_first_play
)SQL";

std::string WithDialect(std::string script, const SqlDialect& dialect) {
    const std::string token = "{ID}";
    for (std::size_t at = script.find(token); at != std::string::npos;
         at = script.find(token, at)) {
        script.replace(at, token.size(), dialect.identity);
    }
    return script;
}

}  // namespace

const std::vector<Migration>& StoreMigrations() {
    static const std::vector<Migration> migrations{
        {1, kScores},
        {2, kModeration},
        {3, kBoardNotices, "postgresql"},
        {4, kReviewSqlite, "sqlite"},
        {4, kReviewPostgres, "postgresql"},
        {4, kReview},
        {5, kPlays},
        {6, kConsole},
        {7, kSamePlays},
        {8, kMachineNames},
        {9, kLinkedRepeats},
        {10, kFirstPlays},
        {11, kNoFirstPlays}};
    return migrations;
}

void ApplyMigrations(SqlConnection& connection, const SqlDialect& dialect, int upTo) {
    if (dialect.relaxForeignKeys) connection.Execute(dialect.relaxForeignKeys);
    struct Enforce {
        SqlConnection& connection;
        const SqlDialect& dialect;
        ~Enforce() {
            try {
                if (dialect.enforceForeignKeys) connection.Execute(dialect.enforceForeignKeys);
            } catch (...) {  // the connection failed: it is opened anew, enforcing them
            }
        }
    } enforce{connection, dialect};
    InTransaction(connection, dialect.beginMigration, [&] {
        connection.Execute(
            "CREATE TABLE IF NOT EXISTS schema_version ("
            " version INTEGER PRIMARY KEY, applied_utc BIGINT NOT NULL)");
        int current = 0;
        auto rows = connection.Query("SELECT MAX(version) FROM schema_version");
        if (!rows.empty() && rows[0][0]) current = std::stoi(*rows[0][0]);
        const auto& migrations = StoreMigrations();
        if (current > migrations.back().version) {
            throw StoreError("the database's schema version " + std::to_string(current) +
                             " is newer than this server's " +
                             std::to_string(migrations.back().version));
        }
        int recorded = current;
        for (const Migration& migration : migrations) {
            if (migration.version <= current || migration.version > upTo) continue;
            if (!migration.engine || std::string(migration.engine) == dialect.engine)
                connection.Execute(WithDialect(migration.script, dialect));
            if (migration.version == recorded) continue;  // a version's other part
            connection.Query("INSERT INTO schema_version (version, applied_utc) VALUES ($1, $2)",
                             {SqlValue::Int(migration.version),
                              SqlValue::Int(static_cast<std::int64_t>(std::time(nullptr)))});
            recorded = migration.version;
        }
        if (dialect.foreignKeyCheck && !connection.Query(dialect.foreignKeyCheck).empty())
            throw StoreError("the migration left rows that point at nothing");
        return current;
    });
}

void LinkRepeatedPlays(SqlConnection& connection) { connection.Execute(kLinkedRepeats); }

}  // namespace hs::server
