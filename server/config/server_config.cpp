/*
 * Turns the TOML text of the configuration into a ServerConfig, or throws a ConfigError that names
 * the file, the key and the problem. LoadServerConfig reads the file and hands its text to
 * ParseServerConfig, which goes through the top-level keys and gives each table to a helper with a
 * TableReader of its own. A key that is absent leaves the field as it was, so defaults are
 * whatever the field held before the read. The order matters in places: the players' address is
 * read before the admin one, the database before the storage table, and each reader rejects
 * unknown keys only after the known ones were asked for. The first problem found ends the parse.
 */
#include "server/config/server_config.h"

#include <boost/asio/ip/address.hpp>
#include <toml++/toml.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <limits>
#include <set>
#include <sstream>

#include "server/storage/database_setting.h"

namespace hs::server {

// The base class is initialized before the members, so the message is built from the parameters
// while they are still intact, and only then are they moved. An empty key drops its part: "FILE:
// problem" instead of "FILE: key: problem".
ConfigError::ConfigError(std::string file, std::string key, std::string problem)
    : std::runtime_error(file + ": " + (key.empty() ? std::string() : key + ": ") + problem),
      file_(std::move(file)), key_(std::move(key)), problem_(std::move(problem)) {}

namespace {

// Prints a bound the short way for messages: 0.5 stays "0.5" and 1.0 becomes "1", where
// std::to_string would give six decimals.
std::string toml_number(double value) {
    std::ostringstream text;
    text << value;
    return text.str();
}

// Reads one table, remembering which keys were used, so that a key the
// server does not know (a typing error) is named instead of ignored.
class TableReader {
public:
    // The file name and the table are held by reference, so both must outlive the reader; the
    // prefix is a copy. It is empty for the top level and, for example, "games[0].weighing"
    // further down.
    TableReader(const std::string& file, const toml::table& table, std::string prefix)
        : file_(file), table_(table), prefix_(std::move(prefix)) {}

    // Always throws, so callers can go on after a failed check as if the value were good, without
    // a return of their own.
    [[noreturn]] void Fail(const std::string& key, const std::string& problem) const {
        throw ConfigError(file_, Name(key), problem);
    }

    std::string Name(const std::string& key) const { return prefix_.empty() ? key : prefix_ + "." + key; }

    // Every typed read goes through here, which marks the key as known even when the table lacks
    // it. Code that looks into the table directly does not mark it, and RejectUnknown would then
    // refuse the key.
    const toml::node* Find(const std::string& key) {
        known_.insert(key);
        return table_.get(key);
    }

    // The result tells whether the key is present, not whether the text is filled: an empty text
    // returns true. Callers that need a value must test for both.
    bool Text(const std::string& key, std::string* out) {
        const toml::node* node = Find(key);
        if (!node) return false;
        if (!node->is_string()) Fail(key, "must be a text in quotes");
        *out = **node->as_string();
        return true;
    }

    template <typename Int>
    void Integer(const std::string& key, Int* out, std::int64_t min, std::int64_t max) {
        // An absent key leaves *out alone, which keeps the default but also means that a required
        // number needs a test of its own, as the releases have in ParseGame.
        const toml::node* node = Find(key);
        if (!node) return;
        if (!node->is_integer()) Fail(key, "must be a whole number");
        const std::int64_t value = **node->as_integer();
        // The check runs on the 64-bit value before it is narrowed, so the caller's min and max
        // must both fit Int; otherwise the cast could change a value that passed.
        if (value < min || value > max)
            Fail(key, "must be between " + std::to_string(min) + " and " + std::to_string(max));
        *out = static_cast<Int>(value);
    }

    // A number, whole or not.
    void Number(const std::string& key, double* out, double min, double max) {
        const toml::node* node = Find(key);
        if (!node) return;
        if (!node->is_number()) Fail(key, "must be a number");
        // A whole number is accepted too, so 1 and 1.0 mean the same.
        const double value = node->is_integer() ? static_cast<double>(**node->as_integer()) : **node->as_floating_point();
        // Written as a negated "inside the range" because TOML has nan: every comparison with it
        // is false, so this form refuses it, while value < min || value > max would let it
        // through.
        if (!(value >= min && value <= max))
            Fail(key, "must be between " + toml_number(min) + " and " + toml_number(max));
        *out = value;
    }

    void Boolean(const std::string& key, bool* out) {
        const toml::node* node = Find(key);
        if (!node) return;
        if (!node->is_boolean()) Fail(key, "must be true or false");
        *out = **node->as_boolean();
    }

    // Null means absent, and the callers then keep their defaults. The pointer leads into the
    // parsed document and is valid only as long as that is.
    const toml::table* Table(const std::string& key) {
        const toml::node* node = Find(key);
        if (!node) return nullptr;
        if (!node->is_table()) Fail(key, "must be a table ([" + Name(key) + "])");
        return node->as_table();
    }

    const toml::array* Array(const std::string& key) {
        const toml::node* node = Find(key);
        if (!node) return nullptr;
        if (!node->is_array()) Fail(key, "must be an array");
        return node->as_array();
    }

    // Must come after the last read from this table, since a key not yet asked for counts as
    // unknown. With "rank = 5" in the first game, the error names "games[0].rank".
    void RejectUnknown() const {
        for (const auto& [key, value] : table_) {
            const std::string name(key.str());
            if (!known_.count(name)) Fail(name, "unknown key");
        }
    }

private:
    const std::string& file_;
    const toml::table& table_;
    std::string prefix_;
    std::set<std::string> known_;
};

// Held as 64-bit values so that they can be compared with TOML's integers and passed as bounds to
// Integer without conversion.
constexpr std::int64_t kInt32Max = std::numeric_limits<std::int32_t>::max();
constexpr std::int64_t kInt32Min = std::numeric_limits<std::int32_t>::min();

// Counts bytes, and accepts those from space (0x20) to tilde (0x7e). A byte of a UTF-8 sequence
// fails whether char is signed (negative, below 0x20) or unsigned (above 0x7e).
bool SaltIsValid(const std::string& salt) {
    if (salt.size() != 10) return false;
    for (char c : salt)
        if (c < 0x20 || c > 0x7e) return false;
    return true;
}

// A path of the server: absolute, no query, no fragment, no spaces.
void CheckPath(const TableReader& reader, const std::string& key, const std::string& path) {
    if (path.empty() || path[0] != '/') reader.Fail(key, "must be a path that starts with '/'");
    // The cast keeps bytes above 0x7f from looking negative where char is signed; without it they
    // would be taken for control characters.
    for (char c : path)
        if (c == '?' || c == '#' || c == ' ' || static_cast<unsigned char>(c) < 0x20)
            reader.Fail(key, "must be a plain path, without '?', '#' or spaces");
    // rfind with position 0 tests for a prefix. The two folders are matched as prefixes and the
    // two single paths as a whole: "/api/x" is refused, "/metrics2" is not.
    if (path.rfind("/api/", 0) == 0 || path == "/healthz" || path == "/metrics" ||
        path.rfind("/KRHSImages/", 0) == 0)
        reader.Fail(key, "is a path of the server itself");
}

// HOST:PORT of a listener; HOST an IP address ("[...]" for IPv6).
void ParseAddress(TableReader& reader, const std::string& key, std::string* hostOut, std::uint16_t* portOut) {
    std::string listen;
    // Without the key, both outputs keep what the caller put there. They are written together at
    // the end, after every check has passed.
    if (!reader.Text(key, &listen)) return;
    const std::string form = "must be HOST:PORT, e.g. \"127.0.0.1:8080\" or \"[::1]:8080\"";
    std::string host, port;
    if (!listen.empty() && listen[0] == '[') {  // [::1]:8080
        // For "[::1]:8080" the bracket closes at index 4, so the host is the 3 characters from
        // index 1 and the port starts at index 6. The size test comes before listen[close + 1] is
        // read, so "[::1]" without a port is refused there.
        const auto close = listen.find(']');
        if (close == std::string::npos || close + 1 >= listen.size() || listen[close + 1] != ':')
            reader.Fail(key, form);
        host = listen.substr(1, close - 1);
        port = listen.substr(close + 2);
    } else {
        // First and last colon must be the same one. An IPv6 address without brackets has several,
        // and it would be unclear where its port begins.
        const auto colon = listen.rfind(':');
        if (colon == std::string::npos || listen.find(':') != colon) reader.Fail(key, form);
        host = listen.substr(0, colon);
        port = listen.substr(colon + 1);
    }
    if (host.empty()) reader.Fail(key, "names no host address");
    // The overload with an error code reports a bad address instead of throwing, so that the
    // failure becomes a ConfigError with the key's name. It only parses the text; no name is
    // resolved.
    boost::system::error_code error;
    boost::asio::ip::make_address(host, error);
    if (error)
        reader.Fail(key, "\"" + host + "\" is not an IP address (a name is not looked up): e.g. \"127.0.0.1:" +
                             port + "\", \"[::1]:" + port + "\", or \"0.0.0.0:" + port + "\" for every address");
    // The order protects std::stoi, which throws on text without digits and on overflow: by then
    // the port is 1 to 5 digits, at most 99999. Port 0 passes; binding to it lets the system pick
    // a free port.
    if (port.empty() || port.size() > 5 || port.find_first_not_of("0123456789") != std::string::npos ||
        std::stoi(port) > 65535)
        reader.Fail(key, "port must be a number from 0 to 65535");
    *hostOut = host;
    *portOut = static_cast<std::uint16_t>(std::stoi(port));
}

void ParseAdmin(TableReader& top, ServerConfig* config) {
    // Set before the table is looked for, so it also holds without [admin]. It depends on
    // listenPort, which must have been parsed already: port 0 there gives port 0 here, and any
    // other port gives 8081.
    config->adminPort = config->listenPort == 0 ? 0 : 8081;
    const toml::table* table = top.Table("admin");
    if (!table) return;
    TableReader reader(config->file, *table, "admin");
    ParseAddress(reader, "listen", &config->adminHost, &config->adminPort);
    reader.RejectUnknown();
    if (config->adminPort != 0 && config->adminPort == config->listenPort &&
        (config->adminHost == config->listenHost || config->adminHost == "0.0.0.0" ||
         config->listenHost == "0.0.0.0" || config->adminHost == "::" || config->listenHost == "::"))
        reader.Fail("listen", "is the address of the players' listener (listen): give it a port of its own");
}

void ParseConsole(TableReader& top, ServerConfig* config) {
    const toml::table* table = top.Table("console");
    if (!table) return;
    TableReader reader(config->file, *table, "console");
    ConsoleSettings& console = config->console;
    // The upper bounds are 7 days for the idle time and 30 days for the whole session.
    reader.Integer("session_idle_seconds", &console.sessionIdleSeconds, 1, 86400 * 7);
    reader.Integer("session_max_seconds", &console.sessionMaxSeconds, 1, 86400 * 30);
    reader.Boolean("secure_cookie", &console.secureCookie);
    reader.RejectUnknown();
    // Compared only after both reads, since either value may be a default: setting one key alone
    // can be enough to fail here. Equal values pass.
    if (console.sessionIdleSeconds > console.sessionMaxSeconds)
        reader.Fail("session_idle_seconds", "is longer than session_max_seconds");
}

// The database setting: a SQLite file or a PostgreSQL URL. Of any other URL
// only the scheme is named, which keeps a password in it out of the message.
void CheckDatabase(TableReader& reader, const std::string& database) {
    if (database == "sqlite:") reader.Fail("database", "\"sqlite:\" names no file (sqlite:PATH)");
    const std::size_t scheme = database.find("://");
    if (scheme != std::string::npos && !NamesPostgres(database))
        reader.Fail("database", "names the engine \"" + database.substr(0, scheme) +
                                    "\", which this server does not have: give a SQLite file (a path or"
                                    " sqlite:PATH) or a postgresql:// URL");
}

// A file the server reads at start.
void CheckReadable(TableReader& reader, const std::string& key, const std::string& file) {
    // Opening the file, rather than only looking for it, also finds missing read permission, and
    // does so while the configuration is read.
    std::FILE* opened = std::fopen(file.c_str(), "rb");
    if (!opened) reader.Fail(key, "cannot read " + file + ": " + std::strerror(errno));
    std::fclose(opened);
    // On Linux a folder can be opened for reading and fails only at the first read, so the open
    // above is not enough to tell it from a file.
    if (std::filesystem::is_directory(file)) reader.Fail(key, file + " is a folder, not a file");
}

void ParseLimits(TableReader& top, ServerConfig* config) {
    const toml::table* table = top.Table("limits");
    if (!table) return;
    TableReader reader(config->file, *table, "limits");
    ServerLimits& limits = config->limits;
    // Sizes are in bytes, up to 1 GiB for the two body limits and 1 MiB for the header; the
    // timeouts go from 1 ms to one hour. No minimum is 0, so none of these limits can be set to
    // zero.
    reader.Integer("body_bytes", &limits.bodyBytes, 64, 1 << 30);
    reader.Integer("inflated_bytes", &limits.inflatedBytes, 64, 1 << 30);
    reader.Integer("header_bytes", &limits.headerBytes, 512, 1 << 20);
    reader.Integer("header_timeout_ms", &limits.headerTimeoutMs, 1, 3600000);
    reader.Integer("body_timeout_ms", &limits.bodyTimeoutMs, 1, 3600000);
    reader.Integer("idle_timeout_ms", &limits.idleTimeoutMs, 1, 3600000);
    reader.Integer("max_connections", &limits.maxConnections, 1, 1000000);
    reader.Integer("posts_per_minute_per_uid", &limits.postsPerMinutePerUid, 1, 1000000);
    reader.Integer("posts_per_minute_per_address", &limits.postsPerMinutePerAddress, 1, 1000000);
    reader.RejectUnknown();
}

void ParseStorage(TableReader& top, ServerConfig* config) {
    const toml::table* table = top.Table("storage");
    if (!table) return;
    TableReader reader(config->file, *table, "storage");
    reader.Boolean("group_commit", &config->storage.groupCommit);
    reader.Integer("max_batch_posts", &config->storage.maxBatchPosts, 1, 10000);
    reader.Integer("database_timeout_ms", &config->storage.databaseTimeoutMs, 100, 3600000);
    reader.Integer("writer_connections", &config->storage.writerConnections, 1, 64);
    reader.Integer("sqlite_wal_limit_mib", &config->storage.sqliteWalLimitMib, 1, 1 << 20);
    // Relies on config->database being final, so the database key has to be read before this
    // table.
    if (!NamesPostgres(config->database) && config->storage.writerConnections > 1)
        reader.Fail("writer_connections", "must be 1 with SQLite, which writes a file one transaction at a time"
                                          " (several need a postgresql:// database)");
    reader.RejectUnknown();
}

// score_changes: whole numbers and [low, high] ranges, each a legal change.
std::vector<ChangeRange> ReadChanges(TableReader& reader, const toml::array& list) {
    // Shared by single changes and both ends of a range, so all of them get the same type check
    // and the same 32-bit bounds. Fail throws, so a bad entry never reaches the list.
    const auto number = [&](const toml::node& node) {
        if (!node.is_integer()) reader.Fail("score_changes", "must hold whole numbers and [low, high] ranges");
        const std::int64_t value = **node.as_integer();
        if (value < kInt32Min || value > kInt32Max)
            reader.Fail("score_changes", "must hold changes between " + std::to_string(kInt32Min) + " and " +
                                             std::to_string(kInt32Max));
        return value;
    };
    std::vector<ChangeRange> changes;
    for (const toml::node& item : list) {
        // as_array gives null for anything but an array; the rest goes to number, which refuses
        // what is not whole. A single change is stored as a range of one value: [10, [50, 100]]
        // becomes {10, 10} and {50, 100}.
        if (const toml::array* range = item.as_array()) {
            if (range->size() != 2) reader.Fail("score_changes", "must hold ranges of two numbers, [low, high]");
            const ChangeRange r{number(*range->get(0)), number(*range->get(1))};
            if (r.low > r.high) reader.Fail("score_changes", "holds a range whose low end is above its high end");
            changes.push_back(r);
        } else {
            const std::int64_t value = number(item);
            changes.push_back({value, value});
        }
    }
    if (changes.empty()) reader.Fail("score_changes", "is empty (leave it out to allow any change)");
    return changes;
}

// The keys of [games.weighing] and of each of its modes.
void ReadLimits(TableReader& reader, WeighingLimits* w) {
    reader.Integer("min_play_tenths", &w->minPlayTenths, 0, kInt32Max);
    reader.Integer("max_play_tenths", &w->maxPlayTenths, 0, kInt32Max);
    reader.Integer("max_points_per_second", &w->maxPointsPerSecond, 0, kInt32Max);
    reader.Integer("max_idle_seconds", &w->maxIdleSeconds, 0, kInt32Max);
    reader.Integer("clock_skew_seconds", &w->clockSkewSeconds, 0, kInt32Max);
    // A list in the file replaces the one already in w instead of adding to it, so a mode with its
    // own score_changes loses the inherited ones.
    if (const toml::array* changes = reader.Array("score_changes")) w->scoreChanges = ReadChanges(reader, *changes);
    reader.Integer("max_score_change", &w->maxScoreChange, 0, kInt32Max);
    reader.Integer("max_points_per_level", &w->maxPointsPerLevel, 0, kInt32Max);
    reader.Integer("max_change_points_per_second", &w->maxChangePointsPerSecond, 0, kInt32Max);
    reader.Integer("start_lives", &w->startLives, 0, kInt32Max);
    reader.Integer("max_lives", &w->maxLives, 0, kInt32Max);
    reader.Integer("max_level", &w->maxLevel, 0, kInt32Max);
    reader.Integer("max_same_interval_percent", &w->maxSameIntervalPercent, 0, 100);
    // These checks see the merged values. A mode that sets only min_play_tenths is compared with
    // the max_play_tenths it inherited, and can fail although its own table holds one number.
    if (w->minPlayTenths > w->maxPlayTenths) reader.Fail("min_play_tenths", "is above max_play_tenths");
    // With max_lives at 0 the comparison is skipped, so any start_lives is accepted.
    if (w->maxLives > 0 && w->startLives > w->maxLives) reader.Fail("start_lives", "is above max_lives");
}

// Reads one entry of the games array. It checks the game by itself; clashes with other games are
// left to ParseServerConfig, which sees them all.
GameConfig ParseGame(const std::string& file, const toml::table& table, const std::string& prefix) {
    TableReader reader(file, table, prefix);
    GameConfig game;
    if (!reader.Text("name", &game.name)) reader.Fail("name", "is missing (the game's GName)");
    if (game.name.empty()) reader.Fail("name", "is empty");
    if (!reader.Text("list_path", &game.listPath)) reader.Fail("list_path", "is missing (the game's HScoreUrl)");
    CheckPath(reader, "list_path", game.listPath);
    if (!reader.Text("post_path", &game.postPath))
        reader.Fail("post_path", "is missing (the game's HScorePostUrl)");
    CheckPath(reader, "post_path", game.postPath);
    // Caught here because the caller's set of paths would also refuse the second one, but with a
    // message that blames another game.
    if (game.postPath == game.listPath) reader.Fail("post_path", "is the same as list_path");

    // Must be read before the weighing table, whose modes may not outnumber these. Without the key
    // the game has a single mode, so game.modes is never empty.
    if (const toml::array* modes = reader.Array("modes")) {
        if (modes->empty() || modes->size() > 10) reader.Fail("modes", "must name 1 to 10 modes");
        for (const toml::node& mode : *modes) {
            if (!mode.is_string() || mode.as_string()->get().empty())
                reader.Fail("modes", "must be texts, one name per mode");
            game.modes.push_back(mode.as_string()->get());
        }
    } else {
        game.modes.push_back("Normal");
    }
    reader.Integer("ranks", &game.ranks, 1, 1000);
    reader.Integer("review_top", &game.review.top, 0, 1000000);
    reader.Integer("max_names_per_machine", &game.review.maxNamesPerMachine, 0, 1000000);
    reader.Number("outlier_quantile", &game.review.outlierQuantile, 0.5, 1.0);
    reader.Integer("outlier_min_results", &game.review.outlierMinResults, 0, 1000000000);

    if (const toml::table* weighing = reader.Table("weighing")) {
        TableReader limits(file, *weighing, prefix + ".weighing");
        // The game's own limits come first because each mode starts from a copy of them.
        ReadLimits(limits, &game.rules.limits);
        if (const toml::array* modes = limits.Array("modes")) {
            // Fewer entries than modes are allowed, so modeLimits can be shorter than game.modes
            // and must not be indexed by mode without a size check.
            if (modes->size() > game.modes.size())
                limits.Fail("modes", "has " + std::to_string(modes->size()) + " entries for the game's " +
                                         std::to_string(game.modes.size()) + " modes");
            for (std::size_t i = 0; i < modes->size(); ++i) {
                const std::string name = prefix + ".weighing.modes[" + std::to_string(i) + "]";
                const toml::table* entry = (*modes)[i].as_table();
                // Thrown directly because name is already the full path of the entry; Fail would
                // put the prefix in front a second time.
                if (!entry) throw ConfigError(file, name, "must be a table ([[games.weighing.modes]])");
                TableReader mode(file, *entry, name);
                // The copy lets a mode name only what differs: with max_level = 30 for the game
                // and 50 in one mode, that mode gets 50 and keeps the game's other limits.
                WeighingLimits own = game.rules.limits;
                ReadLimits(mode, &own);
                mode.RejectUnknown();
                game.rules.modeLimits.push_back(std::move(own));
            }
        }
        limits.RejectUnknown();
    }

    if (const toml::array* releases = reader.Array("releases")) {
        for (std::size_t i = 0; i < releases->size(); ++i) {
            const std::string name = prefix + ".releases[" + std::to_string(i) + "]";
            const toml::table* entry = (*releases)[i].as_table();
            if (!entry) throw ConfigError(file, name, "must be a table ([[games.releases]])");
            TableReader release(file, *entry, name);
            KnownRelease r;
            release.Text("name", &r.name);
            // Integer passes over an absent key in silence, so the three required numbers are
            // looked for first. This direct lookup does not mark them as known; the Integer calls
            // below do.
            for (const char* key : {"exe", "library", "settings"})
                if (!entry->get(key)) release.Fail(key, "is missing (hscore manifest prints it)");
            release.Integer("exe", &r.exe, kInt32Min, kInt32Max);
            release.Integer("library", &r.library, kInt32Min, kInt32Max);
            release.Integer("settings", &r.settings, kInt32Min, kInt32Max);
            release.RejectUnknown();
            game.rules.releases.push_back(r);
        }
    }
    // Comes last, after modes, weighing and releases have been asked for; the nested tables were
    // checked by their own readers.
    reader.RejectUnknown();
    return game;
}

}  // namespace

ServerConfig ParseServerConfig(const std::string& text, const std::string& path, const char* environmentSalt) {
    ServerConfig config;
    config.file = path;
    toml::table root;
    // The parser's own exception is turned into a ConfigError, so callers have one type to catch.
    // A syntax error belongs to no key, so the key stays empty and the line and column go into the
    // problem.
    try {
        root = toml::parse(text, path);
    } catch (const toml::parse_error& error) {
        const auto& where = error.source().begin;
        throw ConfigError(path, "", "line " + std::to_string(where.line) + ", column " +
                                        std::to_string(where.column) + ": " +
                                        std::string(error.description()));
    }
    TableReader reader(path, root, "");
    ParseAddress(reader, "listen", &config.listenHost, &config.listenPort);
    ParseAdmin(reader, &config);
    ParseConsole(reader, &config);

    std::filesystem::path folder = std::filesystem::path(path).parent_path();
    // A bare file name such as "server.toml" has no parent path, and "." makes the working
    // directory its folder.
    if (folder.empty()) folder = ".";
    config.dataFolder = folder.string();
    if (reader.Text("data_folder", &config.dataFolder) && config.dataFolder.empty())
        reader.Fail("data_folder", "is empty");
    if (std::filesystem::path(config.dataFolder).is_relative())
        config.dataFolder = (folder / config.dataFolder).lexically_normal().string();
    // Read ahead of ParseStorage, which decides by it whether several writer connections are
    // allowed. The check also runs on the default when the key is absent.
    reader.Text("database", &config.database);
    CheckDatabase(reader, config.database);

    // Only a salt that is present is checked. A file without one is accepted at this point, and
    // RequireSalt is the call that insists on it.
    if (reader.Text("salt", &config.salt) && !SaltIsValid(config.salt))
        reader.Fail("salt", "must be exactly 10 printable ASCII characters");
    if (reader.Text("player_secret", &config.playerSecret) && config.playerSecret.size() < 16)
        reader.Fail("player_secret", "must be at least 16 characters");
    // Null means the variable is not set. A salt from the environment wins over the file's, but
    // the file's was checked above, so a malformed one there still fails. The variable's name
    // takes the place of the file in the message.
    if (environmentSalt) {
        if (!SaltIsValid(environmentSalt))
            throw ConfigError("HSCORE_SERVER_SALT", "", "must be exactly 10 printable ASCII characters");
        config.salt = environmentSalt;
    }

    config.homeUrl = "https://www.tarnwick.com";
#ifdef HSCORE_GLB_HOME_URL
    // A default chosen at build time replaces the one above, and home_url in the file replaces
    // either.
    config.homeUrl = HSCORE_GLB_HOME_URL;
#endif
    // The scheme is tested only on a value from the file. The loop after it removes trailing
    // slashes from the built-in defaults too, so later code can append a path that starts with
    // '/'.
    if (reader.Text("home_url", &config.homeUrl) &&
        config.homeUrl.rfind("http://", 0) != 0 && config.homeUrl.rfind("https://", 0) != 0)
        reader.Fail("home_url", "must start with http:// or https://");
    while (!config.homeUrl.empty() && config.homeUrl.back() == '/') config.homeUrl.pop_back();

    if (const toml::table* tls = reader.Table("tls")) {
        TableReader tlsReader(path, *tls, "tls");
        tlsReader.Text("certificate", &config.tlsCertificate);
        tlsReader.Text("key", &config.tlsKey);
        // Unknown keys are refused before missing ones, so a misspelled "certificate" is reported
        // under the name that was typed and not merely as missing.
        tlsReader.RejectUnknown();
        if (config.tlsCertificate.empty()) tlsReader.Fail("certificate", "is missing");
        if (config.tlsKey.empty()) tlsReader.Fail("key", "is missing");
        // Relative names are taken from the folder of the configuration file, not from the working
        // directory: "tls/key.pem" in /etc/hs/server.toml means /etc/hs/tls/key.pem. This has to
        // precede the read checks, which open the final path.
        for (std::string* file : {&config.tlsCertificate, &config.tlsKey})
            if (std::filesystem::path(*file).is_relative()) *file = (folder / *file).lexically_normal().string();
        CheckReadable(tlsReader, "certificate", config.tlsCertificate);
        CheckReadable(tlsReader, "key", config.tlsKey);
    }

    ParseLimits(reader, &config);
    ParseStorage(reader, &config);
    reader.Integer("worker_threads", &config.workerThreads, 0, 1024);
    reader.Boolean("io_threads_realtime", &config.ioThreadsRealtime);

    const toml::array* games = reader.Array("games");
    // An absent key and an empty array get the same answer, and the loop below can rely on games
    // not being null.
    if (!games || games->empty()) reader.Fail("games", "no game is configured ([[games]] with name and paths)");
    // List and post paths share one set across all games, so one game's post path cannot be
    // another's list path either: a request path then belongs to one game and one purpose. Names
    // are compared as exact text.
    std::set<std::string> names, paths;
    for (std::size_t i = 0; i < games->size(); ++i) {
        const std::string prefix = "games[" + std::to_string(i) + "]";
        const toml::table* table = (*games)[i].as_table();
        if (!table) throw ConfigError(path, prefix, "must be a table ([[games]])");
        GameConfig game = ParseGame(path, *table, prefix);
        // insert reports false in second when the value was already there, so testing and
        // recording are one step.
        if (!names.insert(game.name).second) throw ConfigError(path, prefix + ".name", "names a game twice");
        if (!paths.insert(game.listPath).second)
            throw ConfigError(path, prefix + ".list_path", "is used by another game");
        if (!paths.insert(game.postPath).second)
            throw ConfigError(path, prefix + ".post_path", "is used by another game");
        config.games.push_back(std::move(game));
    }
    // Every top-level key has been asked for by now, including those read inside the helpers
    // through this same reader; a new one must be read above this line.
    reader.RejectUnknown();
    return config;
}

// Reads the whole file into memory and leaves all parsing to ParseServerConfig, which needs the
// path as well, for its messages and for relative file names.
ServerConfig LoadServerConfig(const std::string& path, const char* environmentSalt) {
    std::ifstream in(path, std::ios::binary);
    if (!in) throw ConfigError(path, "", std::string("cannot be read: ") + std::strerror(errno));
    std::ostringstream text;
    text << in.rdbuf();
    if (in.bad()) throw ConfigError(path, "", "cannot be read");
    return ParseServerConfig(text.str(), path, environmentSalt);
}

// Kept apart from the parsing, so a configuration without a salt can still be loaded and the
// caller decides whether one is needed. A salt that is not empty has already passed the format
// check in ParseServerConfig, so only its presence is tested.
void RequireSalt(const ServerConfig& config) {
    if (!config.salt.empty()) return;
    throw ConfigError(config.file, "salt",
                      "is not set, and the server does not start without it: add salt = \"...\" with the 10"
                      " characters your games' library was built with (HSCORE_UPLOAD_SALT), or set"
                      " HSCORE_SERVER_SALT in the server's environment");
}

}  // namespace hs::server
