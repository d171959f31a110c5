// The public name of a machine: what the public boards and the player API
// show instead of its UID. Derived from the UID with the server's secret
// (HMAC-SHA256), so that it is stable and tells nothing of the UID to anyone
// without the secret. A machine keeps the id it was first given (the store
// keeps it), whatever secret a server has later.
#pragma once

#include <string>

namespace hs::server {

struct ServerConfig;

// 24 lowercase hex digits: the first 12 bytes of HMAC-SHA256(secret, UID).
std::string PlayerIdOf(const std::string& secret, const std::string& uid);

// The secret of the public ids: HSCORE_PLAYER_SECRET when given (the
// environment's value, null when unset), else the configuration's
// player_secret, else the one kept in the data folder's file
// "player-id-secret" (32 random bytes as hex, readable by the server's user
// only), made there on the first start. Throws std::runtime_error when it
// cannot be read or made, or is too short (16 characters at least).
std::string PlayerIdSecret(const ServerConfig& config, const char* environmentSecret);

}  // namespace hs::server
