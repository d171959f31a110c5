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
        {1, kScores}, {2, kModeration}, {3, kBoardNotices, "postgresql"}};
    return migrations;
}

void ApplyMigrations(SqlConnection& connection, const SqlDialect& dialect) {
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
        for (const Migration& migration : migrations) {
            if (migration.version <= current) continue;
            if (!migration.engine || std::string(migration.engine) == dialect.engine)
                connection.Execute(WithDialect(migration.script, dialect));
            connection.Query("INSERT INTO schema_version (version, applied_utc) VALUES ($1, $2)",
                             {SqlValue::Int(migration.version),
                              SqlValue::Int(static_cast<std::int64_t>(std::time(nullptr)))});
        }
        return current;
    });
}

}  // namespace hs::server
