/*
 * Makes and checks the password hashes of console accounts with libsodium, and judges whether a
 * new password is acceptable. The functions that hash initialise the library first.
 */
#include "server/console/password_hash.h"

#include <sodium.h>

#include <stdexcept>

namespace hs::server {

namespace {

// Interactive costs: 64 MiB and a fraction of a second a login.
constexpr unsigned long long kOps = crypto_pwhash_OPSLIMIT_INTERACTIVE;
constexpr std::size_t kMemory = crypto_pwhash_MEMLIMIT_INTERACTIVE;

// sodium_init may be called repeatedly: it returns 1 when already initialised, so only a negative
// result is a failure.
void Ready() {
    if (sodium_init() < 0) throw std::runtime_error("libsodium cannot be initialised");
}

}  // namespace

std::string HashPassword(const std::string& password) {
    Ready();
    char hash[crypto_pwhash_STRBYTES];
    if (crypto_pwhash_str(hash, password.data(), password.size(), kOps, kMemory) != 0)
        throw std::runtime_error("the password's hash cannot be made (out of memory)");
    return hash;
}

bool VerifyPassword(const std::string& hash, const std::string& password) {
    Ready();
    if (hash.empty() || hash.size() >= crypto_pwhash_STRBYTES) return false;
    return crypto_pwhash_str_verify(hash.c_str(), password.data(), password.size()) == 0;
}

bool VerifyNoPassword(const std::string& password) {
    // Made once, on first use, with the same costs as real hashes, so that checking against it
    // takes as long.
    static const std::string unknown = HashPassword("no account has this password");
    VerifyPassword(unknown, password);
    return false;
}

std::string PasswordProblem(const std::string& password) {
    std::size_t characters = 0;
    for (unsigned char c : password) {
        if (c < 0x20 || c == 0x7F) return "a password has no control characters";
        // Skips UTF-8 continuation bytes: "é" is two bytes but counts as one character.
        if ((c & 0xC0) != 0x80) ++characters;
    }
    if (characters < 10) return "a password has at least 10 characters";
    if (password.size() > 1024) return "a password has at most 1024 bytes";
    return "";
}

}  // namespace hs::server
