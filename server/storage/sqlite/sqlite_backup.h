// A copy of a SQLite database by SQLite's online backup, while servers go on
// writing to it: the copy is the database as one read transaction saw it
// (the WAL journal lets the writers go on meanwhile), self-contained (its
// journal mode DELETE, no -wal file), checked (quick_check) and synced
// before it replaces `target` in one rename: a failed backup leaves no
// partial copy and keeps an older one. Throws StoreError.
#pragma once

#include <string>

namespace hs::server {

void BackupSqliteDatabase(const std::string& source, const std::string& target);

}  // namespace hs::server
