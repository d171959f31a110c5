// The moderation record in SQL, for the store's changes of results and bans
// and of the console's accounts: one action recorded with its actor and
// note, and the record read back through a filter.
#pragma once

#include <string>
#include <vector>

#include "server/storage/console_records.h"
#include "server/storage/records.h"
#include "server/storage/sql_connection.h"

namespace hs::server {

// Records the action at the present time, in the caller's transaction.
void RecordAction(SqlConnection& db, const char* action, const std::string& target, const std::string& actor,
                  const std::string& note);

// Throws StoreError when a text to record is not UTF-8 text.
void CheckModerationTexts(const std::string& a, const std::string& b, const std::string& c);

// The actions of the query, newest first.
std::vector<ModerationAction> QueryModeration(SqlConnection& db, const ModerationQuery& query);

}  // namespace hs::server
