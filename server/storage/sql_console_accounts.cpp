// The console's accounts and sessions in SQL (migration 6: console_users,
// console_sessions).
#include <ctime>

#include "server/storage/sql_moderation.h"
#include "server/storage/sql_score_store.h"
#include "server/storage/stored_text.h"

namespace hs::server {

namespace {

using Rows = std::vector<SqlRow>;

// NULL reads as an empty text. at() throws for a column outside the row, which guards the
// unchecked access after it.
std::string Text(const SqlRow& row, std::size_t column) { return row.at(column) ? *row[column] : std::string(); }
// NULL reads as 0, but unlike SqlFields::Int a text that does not begin with a number makes stoll
// throw.
std::int64_t Int(const SqlRow& row, std::size_t column) { return row.at(column) ? std::stoll(*row[column]) : 0; }

// UserFromRow reads these columns by index, so a change of their order must be made there too. The
// alias and the trailing space let callers append their own JOIN, WHERE or ORDER BY.
constexpr const char* kUserColumns =
    "SELECT u.id, u.name, u.role, u.password_hash, u.created_utc, u.password_utc FROM console_users u ";

ConsoleUser UserFromRow(const SqlRow& row) {
    ConsoleUser user;
    user.id = Int(row, 0);
    user.name = Text(row, 1);
    // A role name that ConsoleRoleFromName does not know falls back to Moderator, so the account
    // still loads.
    user.role = ConsoleRoleFromName(Text(row, 2)).value_or(ConsoleRole::Moderator);
    user.passwordHash = Text(row, 3);
    user.createdUtc = Int(row, 4);
    user.passwordUtc = Int(row, 5);
    return user;
}

// Used by the methods that write what they are given, before they call Write. The lookups by name
// or token answer none for such a text instead of throwing.
void CheckTexts(const std::string& a, const std::string& b) {
    if (!IsStorableText(a) || !IsStorableText(b)) throw StoreError("an account's text is not UTF-8 text");
}

}  // namespace

bool SqlScoreStore::AddConsoleUser(const ConsoleUser& user, const std::string& actor) {
    CheckTexts(user.name, user.passwordHash);
    CheckModerationTexts(actor, "", "");
    return Write([&](SqlConnection& db) {
        // A taken name inserts nothing, so RETURNING gives no row and the method answers false
        // before anything is recorded. $4 is used twice: a new account's password dates from its
        // creation.
        const Rows added = db.Query(
            "INSERT INTO console_users (name, role, password_hash, created_utc, password_utc)"
            " VALUES ($1, $2, $3, $4, $4) ON CONFLICT (name) DO NOTHING RETURNING id",
            {SqlValue::Text(user.name), SqlValue::Text(ConsoleRoleName(user.role)), SqlValue::Text(user.passwordHash),
             SqlValue::Int(user.createdUtc)});
        if (added.empty()) return false;
        RecordAction(db, "user-add", user.name, actor, std::string("role ") + ConsoleRoleName(user.role));
        return true;
    });
}

std::optional<ConsoleUser> SqlScoreStore::FindConsoleUser(const std::string& name) {
    if (!IsStorableText(name)) return std::nullopt;
    return Read([&](SqlConnection& db) -> std::optional<ConsoleUser> {
        const Rows rows = db.Query(std::string(kUserColumns) + "WHERE u.name = $1", {SqlValue::Text(name)});
        if (rows.empty()) return std::nullopt;
        return UserFromRow(rows[0]);
    });
}

std::vector<ConsoleUser> SqlScoreStore::ListConsoleUsers() {
    return Read([&](SqlConnection& db) {
        std::vector<ConsoleUser> users;
        for (const SqlRow& row : db.Query(std::string(kUserColumns) + "ORDER BY u.name")) users.push_back(UserFromRow(row));
        return users;
    });
}

bool SqlScoreStore::SetConsolePassword(const std::string& name, const std::string& passwordHash, std::int64_t nowUtc,
                                       const std::string& actor) {
    CheckTexts(name, passwordHash);
    CheckModerationTexts(actor, "", "");
    return Write([&](SqlConnection& db) {
        // The returned id serves twice: no row means no such account, and the sessions below are
        // found by the id, since they do not hold the name.
        const Rows changed =
            db.Query("UPDATE console_users SET password_hash = $1, password_utc = $2 WHERE name = $3 RETURNING id",
                     {SqlValue::Text(passwordHash), SqlValue::Int(nowUtc), SqlValue::Text(name)});
        if (changed.empty()) return false;
        // Whoever held the old password is logged out.
        db.Query("DELETE FROM console_sessions WHERE user_id = $1", {SqlValue::Int(Int(changed[0], 0))});
        RecordAction(db, "user-passwd", name, actor, "");
        return true;
    });
}

bool SqlScoreStore::RemoveConsoleUser(const std::string& name, const std::string& actor) {
    CheckTexts(name, "");
    CheckModerationTexts(actor, "", "");
    return Write([&](SqlConnection& db) {
        // The id is read first because the sessions refer to the account by it. They are deleted
        // before the account, so none is left pointing at a removed one.
        const Rows user = db.Query("SELECT id FROM console_users WHERE name = $1", {SqlValue::Text(name)});
        if (user.empty()) return false;
        db.Query("DELETE FROM console_sessions WHERE user_id = $1", {SqlValue::Int(Int(user[0], 0))});
        db.Query("DELETE FROM console_users WHERE id = $1", {SqlValue::Int(Int(user[0], 0))});
        RecordAction(db, "user-remove", name, actor, "");
        return true;
    });
}

// The times and the user id are stored as the caller gives them; only the two texts are checked
// here.
void SqlScoreStore::StartConsoleSession(const ConsoleSession& session) {
    CheckTexts(session.tokenHash, session.clientAddress);
    Write([&](SqlConnection& db) {
        db.Query("INSERT INTO console_sessions (token_hash, user_id, created_utc, last_used_utc, client_address)"
                 " VALUES ($1, $2, $3, $4, $5)",
                 {SqlValue::Text(session.tokenHash), SqlValue::Int(session.userId), SqlValue::Int(session.createdUtc),
                  SqlValue::Int(session.lastUsedUtc), SqlValue::Text(session.clientAddress)});
        // The value has no meaning and is dropped by the caller; EndConsoleSession does the same.
        return 0;
    });
}

// Purges, looks up and renews within one Write callback, in that order. With nowUtc 10000 and an
// idle limit of 1800, sessions last used before 8200 are deleted, while one used at exactly 8200
// stays and is renewed. The limit on age works the same way on created_utc.
std::optional<ConsoleUser> SqlScoreStore::UseConsoleSession(const std::string& tokenHash, std::int64_t nowUtc,
                                                            const ConsoleSessionLimits& limits) {
    if (!IsStorableText(tokenHash)) return std::nullopt;
    return Write([&](SqlConnection& db) -> std::optional<ConsoleUser> {
        // Every expired session goes, this one too when it is (past its
        // limits by more than the limit in whole seconds).
        db.Query("DELETE FROM console_sessions WHERE last_used_utc < $1 OR created_utc < $2",
                 {SqlValue::Int(nowUtc - limits.idleSeconds), SqlValue::Int(nowUtc - limits.maxSeconds)});
        // No time is compared here: the delete above has already removed this session if it was
        // past either limit, so a row found is a live one. Moving the lookup before the delete
        // would let an expired session through.
        const Rows rows = db.Query(std::string(kUserColumns) +
                                       "JOIN console_sessions s ON s.user_id = u.id WHERE s.token_hash = $1",
                                   {SqlValue::Text(tokenHash)});
        if (rows.empty()) return std::nullopt;
        // Only the last use moves forward. created_utc is left alone, so a session in constant use
        // still ends at maxSeconds.
        db.Query("UPDATE console_sessions SET last_used_utc = $1 WHERE token_hash = $2",
                 {SqlValue::Int(nowUtc), SqlValue::Text(tokenHash)});
        return UserFromRow(rows[0]);
    });
}

// An unknown token deletes no row and is no error, so ending a session twice does no harm.
void SqlScoreStore::EndConsoleSession(const std::string& tokenHash) {
    if (!IsStorableText(tokenHash)) return;
    Write([&](SqlConnection& db) {
        db.Query("DELETE FROM console_sessions WHERE token_hash = $1", {SqlValue::Text(tokenHash)});
        return 0;
    });
}

}  // namespace hs::server
