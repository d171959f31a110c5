// The console's session tokens: 32 random bytes (libsodium's randombytes) in
// hex, held by the browser in its cookie; the store keeps only their hash,
// so that a copy of the database opens no session. A session's CSRF token,
// carried by each of its forms, is a keyed hash of its token: the same for
// the whole session, of no use to another, and kept nowhere.
#pragma once

#include <string>

namespace hs::server {

// 64 lowercase hexadecimal digits.
std::string NewSessionToken();

// Whether `text` has the form of a token (64 lowercase hexadecimal digits).
bool IsSessionToken(const std::string& text);

// The hash kept of a token (BLAKE2b-256, in hex).
std::string SessionTokenHash(const std::string& token);

// The CSRF token of a session's forms (64 hexadecimal digits).
std::string CsrfTokenOf(const std::string& token);

// `a` equals `b`, compared in a time that does not depend on where they differ.
bool SameSecret(const std::string& a, const std::string& b);

}  // namespace hs::server
