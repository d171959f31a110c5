// Which engine the `database` setting names: a postgresql:// or postgres://
// URL is PostgreSQL, anything else a SQLite file (see OpenScoreStore). Kept
// apart from the store so that the configuration can tell without linking
// the engines.
#pragma once

#include <string>

namespace hs::server {

inline bool NamesPostgres(const std::string& databaseSetting) {
    return databaseSetting.rfind("postgresql://", 0) == 0 || databaseSetting.rfind("postgres://", 0) == 0;
}

}  // namespace hs::server
