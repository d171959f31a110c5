// The server's configuration: one TOML file (see README.md, "The score
// server") read once at start. Every value has a default except the games.
#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

#include "server/weighing/game_rules.h"
#include "server/weighing/review_rules.h"

namespace hs::server {

// A bad configuration: the file, the key (dotted, with the index of a table
// of an array: "games[1].post_path") and what is wrong with it.
class ConfigError : public std::runtime_error {
public:
    ConfigError(std::string file, std::string key, std::string problem);
    const std::string& file() const { return file_; }
    const std::string& key() const { return key_; }
    const std::string& problem() const { return problem_; }

private:
    std::string file_, key_, problem_;
};

struct ServerLimits {
    std::int64_t bodyBytes = 262144;
    std::int64_t inflatedBytes = 4194304;
    std::int64_t headerBytes = 8192;
    std::int64_t headerTimeoutMs = 10000;
    std::int64_t bodyTimeoutMs = 30000;
    std::int64_t idleTimeoutMs = 60000;
    std::int64_t maxConnections = 1024;
    std::int64_t postsPerMinutePerUid = 30;
    std::int64_t postsPerMinutePerAddress = 120;
};

// How posts are committed ([storage]).
struct StorageSettings {
    bool groupCommit = true;           // false: one commit per post
    std::int64_t maxBatchPosts = 64;   // the most posts of one commit
    // PostgreSQL: the longest wait for a connection or for the answer to a
    // statement, so that a server that stopped answering (frozen, or cut
    // off) makes 503s rather than requests that hang.
    std::int64_t databaseTimeoutMs = 30000;
    // PostgreSQL: the batches of posts written at once, each on a
    // connection of its own; 0: the store's default. SQLite writes a file
    // one transaction at a time: more than 1 is refused there.
    std::int64_t writerConnections = 0;
    // SQLite: the most that the write-ahead log may hold, in MiB.
    std::int64_t sqliteWalLimitMib = 64;
};

// The moderators' console on the admin listener ([console]).
struct ConsoleSettings {
    // A session ends after this long without a request, and this long
    // after its login whatever its use (seconds).
    std::int64_t sessionIdleSeconds = 1800;
    std::int64_t sessionMaxSeconds = 43200;
    // The session cookie with Secure: the console is reached through a
    // reverse proxy with TLS (the admin listener itself speaks plain HTTP).
    bool secureCookie = false;
};

struct GameConfig {
    std::string name;      // GName of the game's settings file
    std::string listPath;  // HScoreUrl
    std::string postPath;  // HScorePostUrl
    std::vector<std::string> modes;  // names of the report's Level 0, 1, ...
    // The ranks of each mode of the game's local table: a packet carries
    // at most `ranks` results of a mode, ranks x modes in all.
    std::int64_t ranks = 10;
    ReviewRules review;  // review_top, max_names_per_machine, outlier_*
    GameRules rules;  // [games.weighing] and [[games.releases]]
};

struct ServerConfig {
    std::string file;         // where it was read from
    std::string listenHost = "127.0.0.1";  // an IP address
    std::uint16_t listenPort = 8080;
    // [admin] listen: the listener of what is not the players' (the
    // metrics, the health checks); default 127.0.0.1:8081,
    // or any free port when listen's port is 0 (any free port).
    std::string adminHost = "127.0.0.1";
    std::uint16_t adminPort = 8081;
    std::string dataFolder;   // default: the folder of the file
    std::string database;     // empty: SQLite file in dataFolder
    std::string salt;         // 10 printable ASCII characters, empty when unset; never printed
    // The secret of the players' public ids (player_secret, at least 16
    // characters; HSCORE_PLAYER_SECRET overrides it); empty: the one kept
    // in the data folder (player_id_secret.h). Never printed.
    std::string playerSecret;
    std::string homeUrl;      // the portal's home address, for links back
    std::string tlsCertificate, tlsKey;  // both or neither
    std::int64_t workerThreads = 0;  // routes run at once; 0: twice the cores, at most 16
    // The I/O threads (reading, writing, the pages from memory) under the
    // real-time policy, ahead of every other thread of the machine: needs
    // the right to (CAP_SYS_NICE, or RLIMIT_RTPRIO of at least 1).
    bool ioThreadsRealtime = false;
    ServerLimits limits;
    StorageSettings storage;
    ConsoleSettings console;
    std::vector<GameConfig> games;
};

// Reads and checks the file. `environmentSalt` (HSCORE_SERVER_SALT, null
// when unset) overrides the file's salt. Throws ConfigError.
ServerConfig LoadServerConfig(const std::string& path, const char* environmentSalt);

// The same from a text (tests); `path` names it in errors and sets the
// default data folder.
ServerConfig ParseServerConfig(const std::string& text, const std::string& path, const char* environmentSalt);

// Throws ConfigError, saying how to set it, when the configuration has no
// salt: the server does not serve without one (the moderation commands do
// without).
void RequireSalt(const ServerConfig& config);

}  // namespace hs::server
