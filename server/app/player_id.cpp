/*
 * Derives a short hex id from a uid with a keyed hash, and finds the secret that keys it. The
 * secret comes from the environment, else from the configuration, else from a file in the data
 * folder that is made on first use; each passes through Checked. The same secret and uid give the
 * same id, so replacing or losing the secret changes the ids.
 */
#include "server/app/player_id.h"

#include <fcntl.h>
#include <openssl/evp.h>
#include <openssl/hmac.h>
#include <openssl/rand.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <stdexcept>

#include "server/config/server_config.h"

namespace hs::server {

namespace {

constexpr std::size_t kIdBytes = 12;
constexpr std::size_t kSecretBytes = 32;
constexpr std::size_t kLeastSecret = 16;
constexpr const char* kSecretFile = "player-id-secret";

// Two digits a byte, the high half first: 0xAF gives 10 and 15, so "af".
std::string Hex(const unsigned char* bytes, std::size_t count) {
    static const char digits[] = "0123456789abcdef";
    std::string text;
    for (std::size_t i = 0; i < count; ++i) {
        text += digits[bytes[i] >> 4];
        text += digits[bytes[i] & 15];
    }
    return text;
}

// Line ends are dropped before the length is measured, so a secret saved by an editor with a final
// newline equals the same one without it.
std::string Checked(std::string secret, const std::string& where) {
    while (!secret.empty() && (secret.back() == '\n' || secret.back() == '\r')) secret.pop_back();
    if (secret.size() < kLeastSecret)
        throw std::runtime_error(where + ": the secret of the player ids must be at least 16 characters");
    return secret;
}

// Made once: a server that finds the file takes its secret; O_EXCL keeps two
// servers starting together from making two.
std::string KeptSecret(const std::string& folder) {
    const std::string path = (std::filesystem::path(folder) / kSecretFile).string();
    // The second pass is for a file that another server has just made: it is read then instead of
    // being created.
    for (int attempt = 0; attempt < 2; ++attempt) {
        std::ifstream in(path, std::ios::binary);
        if (in) {
            std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
            if (text.empty() && attempt == 0) {  // another server is writing it
                ::usleep(200000);
                continue;
            }
            // A file still empty on the second pass gets here too, and Checked refuses it as too
            // short.
            return Checked(text, path);
        }
        unsigned char bytes[kSecretBytes];
        if (RAND_bytes(bytes, sizeof bytes) != 1) throw std::runtime_error("no random bytes for the player ids' secret");
        const std::string secret = Hex(bytes, sizeof bytes) + "\n";
        // Mode 0600 lets only the file's owner read the secret.
        const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        if (fd < 0) {
            // The file appeared after the failed open above, or exists but cannot be opened. In
            // the latter case the second pass ends here too, and the throw after the loop reports
            // it.
            if (errno == EEXIST) continue;
            throw std::runtime_error(path + ": cannot be made (the secret of the player ids)");
        }
        // A short write counts as a failure, and the file is then removed so that a later start
        // does not take half a secret. The fsync comes before the secret is used, so that ids are
        // not handed out under one that a crash could lose.
        const bool written = ::write(fd, secret.data(), secret.size()) == static_cast<ssize_t>(secret.size()) &&
                             ::fsync(fd) == 0;
        ::close(fd);
        if (!written) {
            ::unlink(path.c_str());
            throw std::runtime_error(path + ": cannot be written (the secret of the player ids)");
        }
        // Checked removes the newline added above, so this first run uses the same 64 characters
        // that later runs read from the file.
        return Checked(secret, path);
    }
    throw std::runtime_error(path + ": cannot be read (the secret of the player ids)");
}

}  // namespace

std::string PlayerIdOf(const std::string& secret, const std::string& uid) {
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int size = 0;
    if (!HMAC(EVP_sha256(), secret.data(), static_cast<int>(secret.size()),
              reinterpret_cast<const unsigned char*>(uid.data()), uid.size(), digest, &size) ||
        size < kIdBytes)
        throw std::runtime_error("the player id cannot be made (HMAC-SHA256 failed)");
    // The first 12 of the digest's 32 bytes, so an id has 24 hex digits.
    return Hex(digest, kIdBytes);
}

std::string PlayerIdSecret(const ServerConfig& config, const char* environmentSecret) {
    // A variable that is set but empty does not fall through to the configuration: Checked refuses
    // it.
    if (environmentSecret) return Checked(environmentSecret, "HSCORE_PLAYER_SECRET");
    if (!config.playerSecret.empty()) return Checked(config.playerSecret, config.file + ": player_secret");
    std::filesystem::create_directories(config.dataFolder);
    return KeptSecret(config.dataFolder);
}

}  // namespace hs::server
