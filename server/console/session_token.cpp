/*
 * Makes session tokens and derives from each the hash to store and the CSRF token, all as 64
 * hexadecimal digits. The functions that use libsodium call Ready first.
 */
#include "server/console/session_token.h"

#include <sodium.h>

#include <stdexcept>

namespace hs::server {

namespace {

constexpr std::size_t kTokenBytes = 32;

// sodium_init may be called repeatedly: it answers 1 when already initialised, and only a negative
// value is a failure.
void Ready() {
    if (sodium_init() < 0) throw std::runtime_error("libsodium cannot be initialised");
}

std::string Hex(const unsigned char* bytes, std::size_t size) {
    // sodium_bin2hex also writes a closing zero, so 32 bytes need 65 characters; pop_back then
    // leaves 64.
    std::string hex(size * 2 + 1, '\0');
    sodium_bin2hex(hex.data(), hex.size(), bytes, size);
    hex.pop_back();
    return hex;
}

// BLAKE2b-256 of `text`, keyed with `key` (none: unkeyed).
std::string Hash(const std::string& text, const std::string& key) {
    unsigned char hash[32];
    crypto_generichash(hash, sizeof hash, reinterpret_cast<const unsigned char*>(text.data()), text.size(),
                       key.empty() ? nullptr : reinterpret_cast<const unsigned char*>(key.data()), key.size());
    return Hex(hash, sizeof hash);
}

}  // namespace

std::string NewSessionToken() {
    Ready();
    unsigned char bytes[kTokenBytes];
    randombytes_buf(bytes, sizeof bytes);
    return Hex(bytes, sizeof bytes);
}

bool IsSessionToken(const std::string& text) {
    if (text.size() != kTokenBytes * 2) return false;
    for (char c : text)
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
    return true;
}

std::string SessionTokenHash(const std::string& token) {
    Ready();
    return Hash("hscore console session " + token, "");
}

// The token's 64 digits are the longest key BLAKE2b takes.
std::string CsrfTokenOf(const std::string& token) {
    Ready();
    return Hash("hscore console forms", token);
}

bool SameSecret(const std::string& a, const std::string& b) {
    Ready();
    // The sizes are compared first because sodium_memcmp reads a.size() bytes of both.
    return a.size() == b.size() && sodium_memcmp(a.data(), b.data(), a.size()) == 0;
}

}  // namespace hs::server
