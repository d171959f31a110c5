/*
 * Copies into a side file named after the target with ".partial" added, and only a finished,
 * checked and synced copy takes the target's name. Two short-lived connections, source and copy,
 * live in an inner block, so both are closed before the file is synced and renamed. Failures go on
 * as StoreError, after the side file is removed.
 */
#include "server/storage/sqlite/sqlite_backup.h"

#include <fcntl.h>
#include <sqlite3.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <thread>

#include "server/storage/score_store.h"

namespace hs::server {

namespace {

namespace fs = std::filesystem;

// Owns one SQLite handle and closes it on every way out, exceptions included; not copyable, since
// two owners would close it twice.
class Database {
public:
    Database(const std::string& path, int flags) {
        if (sqlite3_open_v2(path.c_str(), &db_, flags, nullptr) != SQLITE_OK) {
            // SQLite usually gives a handle even when opening fails: it holds the message, which
            // is copied before the close frees it. The handle is null only when memory ran out.
            const std::string message = db_ ? sqlite3_errmsg(db_) : "out of memory";
            sqlite3_close(db_);
            throw StoreError("cannot open the SQLite database " + path + ": " + message);
        }
        sqlite3_busy_timeout(db_, 10000);
    }
    ~Database() { sqlite3_close(db_); }
    Database(const Database&) = delete;
    Database& operator=(const Database&) = delete;

    sqlite3* get() const { return db_; }
    [[noreturn]] void Fail(const std::string& what) const {
        throw StoreError("SQLite: " + what + ": " + sqlite3_errmsg(db_));
    }
    // The first column of the first row of a statement, or empty.
    std::string Single(const char* sql) const {
        sqlite3_stmt* statement = nullptr;
        if (sqlite3_prepare_v2(db_, sql, -1, &statement, nullptr) != SQLITE_OK) Fail(sql);
        std::string text;
        const int rc = sqlite3_step(statement);
        if (rc == SQLITE_ROW && sqlite3_column_text(statement, 0))
            text = reinterpret_cast<const char*>(sqlite3_column_text(statement, 0));
        // Finalized before any throw: a statement left open would keep sqlite3_close from closing
        // the connection.
        sqlite3_finalize(statement);
        if (rc != SQLITE_ROW && rc != SQLITE_DONE) Fail(sql);
        return text;
    }

private:
    sqlite3* db_ = nullptr;
};

// The same file, or one of its journal's: a backup onto the database
// itself would destroy it.
bool IsTheDatabase(const fs::path& source, const fs::path& target) {
    std::error_code error;
    for (const char* suffix : {"", "-wal", "-shm", "-journal"}) {
        const fs::path file = source.string() + suffix;
        // Finds the same file under another name, such as a link; this needs the target to exist.
        if (fs::exists(target, error) && fs::equivalent(file, target, error)) return true;
        // Compares the resolved paths too, for a file that does not exist yet: with source
        // /d/s.db, the target /d/x/../s.db-wal is refused even while there is no log.
        if (fs::weakly_canonical(file, error) == fs::weakly_canonical(target, error)) return true;
    }
    return false;
}

void SyncPath(const std::string& path, bool folder) {
    const int fd = ::open(path.c_str(), (folder ? O_RDONLY | O_DIRECTORY : O_RDWR) | O_CLOEXEC);
    if (fd < 0) throw StoreError("cannot open " + path + " to sync it: " + std::strerror(errno));
    const int rc = ::fsync(fd);
    // Kept before close, which may overwrite errno.
    const int error = errno;
    ::close(fd);
    if (rc != 0) throw StoreError("cannot sync " + path + ": " + std::strerror(error));
}

}  // namespace

void BackupSqliteDatabase(const std::string& source, const std::string& target) {
    if (target.empty()) throw StoreError("the backup names no file");
    if (IsTheDatabase(source, target))
        throw StoreError("the backup " + target + " is the database itself (or its journal): name another file");
    const fs::path targetPath(target);
    if (fs::is_directory(targetPath)) throw StoreError("the backup " + target + " is a folder: name a file");
    const std::string partial = target + ".partial";
    std::error_code error;
    // Leftovers of an interrupted backup: SQLite could otherwise open the old copy, or apply its
    // stale journal to the new one.
    for (const char* suffix : {"", "-journal", "-wal", "-shm"}) fs::remove(partial + suffix, error);
    try {
        {
            Database from(source, SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX);
            Database to(partial, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX);
            sqlite3_backup* backup = sqlite3_backup_init(to.get(), "main", from.get(), "main");
            if (!backup) to.Fail("cannot start the backup");
            // Every page in one step: one read transaction of the source,
            // so that the copy is one state of the database, however the
            // servers write meanwhile. Busy only while another connection
            // recovers the journal: tried again for a while.
            int rc = SQLITE_OK;
            // At most 200 tries with 50 ms after each, about 10 seconds of sleep; success or any
            // other error ends the loop at once.
            for (int attempt = 0; attempt < 200; ++attempt) {
                rc = sqlite3_backup_step(backup, -1);
                if (rc != SQLITE_BUSY && rc != SQLITE_LOCKED) break;
                std::this_thread::sleep_for(std::chrono::milliseconds(50));
            }
            // Finished before the check of `rc`, so that a throw does not close the connections
            // under a live backup.
            sqlite3_backup_finish(backup);
            if (rc != SQLITE_DONE) {
                throw StoreError(std::string("SQLite: the backup of ") + source + " failed: " + sqlite3_errstr(rc));
            }
            if (to.Single("PRAGMA journal_mode=DELETE") != "delete") to.Fail("cannot leave the WAL journal");
            const std::string check = to.Single("PRAGMA quick_check");
            if (check != "ok") throw StoreError("the backup's check failed: " + check);
        }
        SyncPath(partial, false);
        fs::rename(partial, targetPath);
        const fs::path folder = targetPath.has_parent_path() ? targetPath.parent_path() : fs::path(".");
        // The rename itself lasts through a power loss only once the folder is synced.
        SyncPath(folder.string(), true);
    } catch (const fs::filesystem_error& failure) {
        fs::remove(partial, error);
        throw StoreError("cannot write the backup " + target + ": " + failure.code().message());
    } catch (...) {
        fs::remove(partial, error);
        throw;
    }
}

}  // namespace hs::server
