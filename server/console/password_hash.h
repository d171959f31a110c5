// The passwords of the console's accounts: stored as libsodium's Argon2id
// hash text (crypto_pwhash_str: the salt and the costs inside it), a
// memory-hard hash, so that a copy of the database gives no password.
#pragma once

#include <string>

namespace hs::server {

// The hash text of `password`; throws std::runtime_error when the hash
// cannot be made (out of memory).
std::string HashPassword(const std::string& password);

// True when `password` is the one that `hash` was made of. A hash that is
// not one of crypto_pwhash_str is false.
bool VerifyPassword(const std::string& hash, const std::string& password);

// As long as a VerifyPassword of a real hash and always false: the answer to
// a login of a name that has no account takes the time of a wrong password.
bool VerifyNoPassword(const std::string& password);

// Why `password` is not taken for an account (empty: it is): at least 10
// characters, at most 1024 bytes, no control characters.
std::string PasswordProblem(const std::string& password);

}  // namespace hs::server
