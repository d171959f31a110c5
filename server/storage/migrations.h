// The numbered schema migrations of the store. Each applies once, in order,
// in one transaction with its entry in schema_version; a database already at
// the newest version is left as it is.
#pragma once

#include <string>
#include <vector>

namespace hs::server {

class SqlConnection;
struct SqlDialect;

struct Migration {
    int version;
    const char* script;  // "{ID}" stands for the dialect's identity type
    // Run on this engine only ("postgresql"); null: on every engine. The
    // version is recorded on every engine alike. A version may come in
    // several parts, one after another in the list (one an engine, then
    // one for both).
    const char* engine = nullptr;
};

const std::vector<Migration>& StoreMigrations();

// Applies the pending migrations, up to the version `upTo` (tests make a
// database of an earlier version with it); throws StoreError, also when
// the database is of a newer version than this program knows.
void ApplyMigrations(SqlConnection& connection, const SqlDialect& dialect, int upTo = 1 << 30);

// Links the repeats of each machine and name's play to the play's first
// result as migration 9 does (nothing where they are linked): also for the
// rows of an import, which may come from a server before it.
void LinkRepeatedPlays(SqlConnection& connection);

}  // namespace hs::server
