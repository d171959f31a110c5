/*
 * Writes and reads the rows of moderation_actions on a connection the caller supplies, opening no
 * transaction of its own. Reading turns a filter into one parameterized SELECT, where each filter
 * left empty or zero adds no condition.
 */
#include "server/storage/sql_moderation.h"

#include <algorithm>
#include <ctime>

#include "server/storage/score_store.h"
#include "server/storage/stored_text.h"

namespace hs::server {

namespace {

// A NULL column reads as empty text, and as 0 in Int below.
std::string Text(const SqlRow& row, std::size_t column) { return row.at(column) ? *row[column] : std::string(); }
std::int64_t Int(const SqlRow& row, std::size_t column) { return row.at(column) ? std::stoll(*row[column]) : 0; }

// The most targets of one query (a machine's results and its UID): more are
// not asked for.
constexpr std::size_t kMostTargets = 500;

}  // namespace

void RecordAction(SqlConnection& db, const char* action, const std::string& target, const std::string& actor,
                  const std::string& note) {
    // Run beside the change it describes, the row is committed or rolled back with it. The time is
    // in whole seconds.
    db.Query("INSERT INTO moderation_actions (at_utc, action, target, actor, note)"
             " VALUES ($1, $2, $3, $4, $5)",
             {SqlValue::Int(static_cast<std::int64_t>(std::time(nullptr))), SqlValue::Text(action),
              SqlValue::Text(target), SqlValue::Text(actor), SqlValue::Text(note)});
}

void CheckModerationTexts(const std::string& a, const std::string& b, const std::string& c) {
    if (!IsStorableText(a) || !IsStorableText(b) || !IsStorableText(c)) {
        throw StoreError("a moderation text is not UTF-8 text");
    }
}

std::vector<ModerationAction> QueryModeration(SqlConnection& db, const ModerationQuery& query) {
    // Every value a parameter; only the number of placeholders is built.
    std::string sql = "SELECT id, at_utc, action, target, actor, note FROM moderation_actions WHERE 1 = 1";
    std::vector<SqlValue> params;
    // The value is pushed before the size is read, so numbering starts at $1: an action and two
    // targets give $1, then IN ($2, $3).
    const auto placeholder = [&params](SqlValue value) {
        params.push_back(std::move(value));
        return "$" + std::to_string(params.size());
    };
    if (!query.action.empty()) sql += " AND action = " + placeholder(SqlValue::Text(query.action));
    if (!query.actor.empty()) sql += " AND actor = " + placeholder(SqlValue::Text(query.actor));
    // No targets means any target; an empty IN () would be a syntax error in PostgreSQL.
    if (!query.targets.empty()) {
        std::string in;
        for (std::size_t i = 0; i < query.targets.size() && i < kMostTargets; ++i)
            in += (in.empty() ? "" : ", ") + placeholder(SqlValue::Text(query.targets[i]));
        sql += " AND target IN (" + in + ")";
    }
    // The last id of one page, passed here, gives the next older page.
    if (query.beforeId > 0) sql += " AND id < " + placeholder(SqlValue::Int(query.beforeId));
    // A negative limit becomes 0 and returns no rows; SQLite would take it as no limit.
    sql += " ORDER BY id DESC LIMIT " + placeholder(SqlValue::Int(std::max<std::int64_t>(query.limit, 0)));
    std::vector<ModerationAction> actions;
    for (const SqlRow& row : db.Query(sql, params)) {
        // The indexes follow the column order of the SELECT above.
        actions.push_back(
            ModerationAction{Int(row, 0), Int(row, 1), Text(row, 2), Text(row, 3), Text(row, 4), Text(row, 5)});
    }
    return actions;
}

}  // namespace hs::server
