// Which engine the `database` setting names: a postgresql:// or postgres://
// URL is PostgreSQL, anything else a SQLite file (see OpenScoreStore). Kept
// apart from the store so that the configuration can tell without linking
// the engines.
#pragma once

#include <filesystem>
#include <string>

namespace hs::server {

inline bool NamesPostgres(const std::string& databaseSetting) {
    return databaseSetting.rfind("postgresql://", 0) == 0 || databaseSetting.rfind("postgres://", 0) == 0;
}

// The SQLite file that the setting names, relative ones in `dataFolder`:
//   ""                            hscore.sqlite3 in dataFolder
//   "sqlite:PATH" or a plain PATH  PATH
// Empty for a URL (PostgreSQL, or an engine this server does not have) and
// for "sqlite:" alone.
inline std::string SqliteFileOf(const std::string& databaseSetting, const std::string& dataFolder) {
    if (databaseSetting.find("://") != std::string::npos) return {};
    std::filesystem::path path = databaseSetting.empty() ? "hscore.sqlite3" : databaseSetting;
    if (databaseSetting.rfind("sqlite:", 0) == 0) path = databaseSetting.substr(7);
    if (path.empty()) return {};
    if (path.is_relative()) path = std::filesystem::path(dataFolder) / path;
    return path.string();
}

}  // namespace hs::server
