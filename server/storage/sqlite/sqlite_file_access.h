// Why this process cannot write a SQLite database: SQLite opens a file it
// may only read without a word, and writes its log (-wal) and its index of
// the log (-shm) beside it, in a folder it must be able to write. A file or
// folder that root made (running the admin command or check first) is the
// usual cause.
#pragma once

#include <string>

namespace hs::server {

// What of the database's folder, file, -wal and -shm this process may not
// write, with each one's owner and mode, and the user and group the
// process runs as; e.g. "/var/lib/x/hscore.sqlite3 is owned by root:root,
// mode 0644, and the server runs as hscore:hscore". Empty when it may
// write them all (those that do not exist yet are made in the folder).
std::string SqliteAccessProblem(const std::string& databaseFile);

}  // namespace hs::server
