#include <filesystem>
#include <system_error>

#include "server/storage/board_watch.h"
#include "server/storage/database_setting.h"
#include "server/storage/postgres/postgres_board_watch.h"
#include "server/storage/postgres/postgres_connection.h"
#include "server/storage/score_store.h"
#include "server/storage/sql_score_store.h"
#include "server/storage/sqlite/sqlite_backup.h"
#include "server/storage/sqlite/sqlite_connection.h"

namespace hs::server {

namespace {

constexpr std::size_t kSqliteReaders = 4;
constexpr std::size_t kPostgresReaders = 4;

std::unique_ptr<ScoreStore> OpenSqlite(const std::string& file, StoreOptions options) {
    const std::filesystem::path path(file);
    std::error_code error;
    if (path.has_parent_path()) std::filesystem::create_directories(path.parent_path(), error);
    const std::int64_t logLimit =
        options.sqliteLogLimitBytes > 0 ? options.sqliteLogLimitBytes : SqliteCheckpointer::kDefaultLogLimitBytes;
    const ConnectionPool::Opener open = [file, logLimit] { return std::make_unique<SqliteConnection>(file, logLimit); };
    // Another process that moderates (the admin command) is followed; one
    // server at a time writes posts to a SQLite file (sqlite_server_lock.h),
    // and one connection: SQLite writes a file one transaction at a time,
    // whatever writerConnections asks (the server's configuration refuses
    // more).
    return std::make_unique<SqlScoreStore>(
        kSqliteDialect, open, kSqliteReaders, 1, std::move(options), [open] { return WatchModerationActions(open); },
        [file](const std::string& target) { BackupSqliteDatabase(file, target); });
}

}  // namespace

std::unique_ptr<ScoreStore> OpenScoreStore(std::string databaseSetting, std::string dataFolder,
                                           StoreOptions options) {
    if (NamesPostgres(databaseSetting)) {
        const std::string url = databaseSetting;
        const std::int64_t timeoutMs = options.databaseTimeoutMs;
        const std::size_t writers = options.writerConnections ? options.writerConnections : kPostgresWriters;
        return std::make_unique<SqlScoreStore>(
            kPostgresDialect, [url, timeoutMs] { return std::make_unique<PostgresConnection>(url, timeoutMs); },
            kPostgresReaders, writers, std::move(options),
            [url, timeoutMs] { return WatchPostgresNotifications(url, timeoutMs); });
    }
    // Any other URL is an engine this server does not have; naming only the
    // scheme keeps a password in the URL out of the message.
    const std::size_t scheme = databaseSetting.find("://");
    if (scheme != std::string::npos) {
        throw StoreError("unknown database engine \"" + databaseSetting.substr(0, scheme) +
                         "\" (use a SQLite file or a postgresql:// URL)");
    }
    const std::string file = SqliteFileOf(databaseSetting, dataFolder);
    if (file.empty()) throw StoreError("the database setting \"" + databaseSetting + "\" names no file");
    return OpenSqlite(file, std::move(options));
}

}  // namespace hs::server
