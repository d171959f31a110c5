// One server writes a SQLite file: each holds a lock on FILE.lock beside the
// database for as long as it serves (flock: the system lets it go when the
// process ends, however it ends), with its process id written in it. A
// second server on the same file is refused and told the first one's
// process. The admin command takes no lock: it runs beside the server, as
// its changes are followed by the server; but its import, whose records a
// running server would not see, takes it as a server does.
#pragma once

#include <string>

namespace hs::server {

class SqliteServerLock {
public:
    // Throws StoreError when another process holds the lock ("... is served
    // by another hscore-server, process 1234") or the lock file cannot be
    // made.
    explicit SqliteServerLock(const std::string& databaseFile);
    ~SqliteServerLock();
    SqliteServerLock(const SqliteServerLock&) = delete;
    SqliteServerLock& operator=(const SqliteServerLock&) = delete;

    const std::string& Path() const { return path_; }

private:
    std::string path_;
    int descriptor_ = -1;
};

}  // namespace hs::server
