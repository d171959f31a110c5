// The records of the moderators' console that the store keeps: its accounts
// (a moderator or an administrator, with the password's Argon2id hash, never
// the password) and their sessions (by the hash of the session's token,
// never the token the browser holds). Plain values.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace hs::server {

enum class ConsoleRole { Moderator, Admin };

const char* ConsoleRoleName(ConsoleRole role);  // "moderator", "admin"
std::optional<ConsoleRole> ConsoleRoleFromName(const std::string& name);

struct ConsoleUser {
    std::int64_t id = 0;
    std::string name;
    ConsoleRole role = ConsoleRole::Moderator;
    std::string passwordHash;  // crypto_pwhash_str's text
    std::int64_t createdUtc = 0;
    std::int64_t passwordUtc = 0;  // when the password was last set
};

// A session as the store keeps it.
struct ConsoleSession {
    std::string tokenHash;  // hex of the token's hash (session_token.h)
    std::int64_t userId = 0;
    std::int64_t createdUtc = 0;
    std::int64_t lastUsedUtc = 0;
    std::string clientAddress;  // where it was opened from
};

// How long a session lasts: idle, since its last request, and at most,
// since it was opened (seconds).
struct ConsoleSessionLimits {
    std::int64_t idleSeconds = 1800;
    std::int64_t maxSeconds = 43200;
};

// The filter of the moderation record (ScoreStore::FindModeration): every
// field empty or 0 takes every action.
struct ModerationQuery {
    std::string action;                // "accept", "ban", ...
    std::string actor;
    std::vector<std::string> targets;  // any of these result ids or UIDs
    std::int64_t beforeId = 0;         // older than this action (a page further)
    std::int64_t limit = 100;
};

}  // namespace hs::server
