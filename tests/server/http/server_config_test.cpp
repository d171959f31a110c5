/*
 * Checks how TOML text becomes a ServerConfig: the defaults, each value read, and the ConfigError
 * for a bad one. Tests hand the text, a file name and a salt from the environment (or null) to
 * ParseServerConfig. The file name need not exist, but it appears in errors, and relative paths
 * are resolved against its folder. A missing salt passes the parser and is refused only by
 * RequireSalt, so that call has to follow parsing.
 */
#include "server/config/server_config.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

namespace hs::server {
namespace {

// Exactly ten characters, the length a salt must have. The bad-salt case below adds one more, so a
// search for this text also finds the longer value in a message.
const char* const kSalt = "Kv7#qR2m!x";

// The least a valid configuration needs. It ends inside the [[games]] table, so text put after it
// adds keys to this game, while top-level keys and other tables such as [limits] have to go in
// front of it.
const char* const kGame = R"(
[[games]]
name = "Star Miner"
list_path = "/highscores/star-miner"
post_path = "/highscores/star-miner/post"
)";

TEST(ServerConfig, DefaultsForAGameAlone) {
    // Null stands for no salt in the environment, so the salt can come only from the text.
    const ServerConfig config = ParseServerConfig(kGame, "/etc/hscore/server.toml", nullptr);
    EXPECT_EQ(config.listenHost, "127.0.0.1");
    EXPECT_EQ(config.listenPort, 8080);
    // With no data_folder key, the folder of the configuration file is used.
    EXPECT_EQ(config.dataFolder, "/etc/hscore");
    EXPECT_EQ(config.database, "");
    EXPECT_EQ(config.salt, "") << "no salt of its own";
    // Parsing without a salt succeeded above; only this call refuses the configuration.
    EXPECT_THROW(RequireSalt(config), ConfigError);
    EXPECT_EQ(config.adminHost, "127.0.0.1");
    EXPECT_EQ(config.adminPort, 8081);
    // The default admin port depends on the main one: 8081 beside 8080, but 0 beside 0, so that
    // the system picks both ports.
    EXPECT_EQ(ParseServerConfig(std::string("listen = \"127.0.0.1:0\"\n") + kGame, "s.toml", nullptr).adminPort, 0)
        << "any free port beside any free port";
    EXPECT_EQ(config.limits.bodyBytes, 262144);
    EXPECT_TRUE(config.storage.groupCommit);
    EXPECT_EQ(config.storage.maxBatchPosts, 64);
    EXPECT_EQ(config.storage.writerConnections, 0) << "the engine's default";
    EXPECT_EQ(config.workerThreads, 0);
    EXPECT_FALSE(config.ioThreadsRealtime);
    ASSERT_EQ(config.games.size(), 1u);
    // A game that names no modes still gets one, which is why the per-mode tables are counted
    // against 1 for such a game.
    EXPECT_EQ(config.games[0].modes, std::vector<std::string>{"Normal"});
    EXPECT_EQ(config.games[0].ranks, 10);
    const ReviewRules& review = config.games[0].review;
    EXPECT_EQ(std::vector<std::int64_t>({review.top, review.maxNamesPerMachine, review.outlierMinResults}),
              std::vector<std::int64_t>({10, 8, 200}));
    EXPECT_DOUBLE_EQ(review.outlierQuantile, 0.999);
    EXPECT_EQ(config.playerSecret, "") << "the data folder's then";
    EXPECT_TRUE(config.games[0].rules.releases.empty());
    EXPECT_TRUE(config.games[0].rules.modeLimits.empty());
    const WeighingLimits& w = config.games[0].rules.limits;
    EXPECT_TRUE(w.scoreChanges.empty());
    // Of these limits only the last has a default other than 0.
    EXPECT_EQ(std::vector<std::int64_t>({w.maxScoreChange, w.maxPointsPerLevel, w.maxChangePointsPerSecond,
                                         w.startLives, w.maxLives, w.maxLevel, w.maxSameIntervalPercent}),
              std::vector<std::int64_t>({0, 0, 0, 0, 0, 0, 90}));
}

// Gives nearly every number a value of its own, so a key stored in the wrong field fails the
// comparison. A new key belongs both in this text and in the checks below it.
TEST(ServerConfig, EveryKeyRead) {
    const std::string text = R"(
listen = "[::1]:9090"
data_folder = "data"
database = "postgresql://hscore@localhost/scores"
salt = "abcdefghij"
player_secret = "sixteen or more chars"
home_url = "https://portal.example/"
worker_threads = 48
io_threads_realtime = true
[admin]
listen = "[::1]:9091"
[limits]
body_bytes = 1000
inflated_bytes = 2000
header_bytes = 4096
header_timeout_ms = 1
body_timeout_ms = 2
idle_timeout_ms = 3
max_connections = 4
posts_per_minute_per_uid = 5
posts_per_minute_per_address = 6
[storage]
group_commit = false
max_batch_posts = 12
writer_connections = 6
sqlite_wal_limit_mib = 16
[[games]]
name = "Star Miner"
list_path = "/a"
post_path = "/a/post"
modes = ["Easy", "Hard"]
ranks = 5
review_top = 0
max_names_per_machine = 3
outlier_quantile = 0.99
outlier_min_results = 50
[games.weighing]
min_play_tenths = 7
max_play_tenths = 8
max_points_per_second = 9
max_idle_seconds = 10
clock_skew_seconds = 11
score_changes = [10, [20, 30], -5]
max_score_change = 12
max_points_per_level = 13
max_change_points_per_second = 14
start_lives = 3
max_lives = 15
max_level = 16
max_same_interval_percent = 17
[[games.weighing.modes]]
[[games.weighing.modes]]
max_score_change = 99
score_changes = [[1, 99]]
[[games.releases]]
name = "1.0"
exe = -1234567
library = 7654321
settings = 42
)";
    const ServerConfig c = ParseServerConfig(text, "/srv/server.toml", nullptr);
    EXPECT_EQ(c.listenHost, "::1");
    EXPECT_EQ(c.listenPort, 9090);
    // The relative "data" is joined to /srv, the folder of the file name given above.
    EXPECT_EQ(c.dataFolder, "/srv/data");
    EXPECT_EQ(c.database, "postgresql://hscore@localhost/scores");
    EXPECT_EQ(c.salt, "abcdefghij");
    // The slash that ends home_url in the text is dropped.
    EXPECT_EQ(c.homeUrl, "https://portal.example");
    EXPECT_EQ(c.adminHost, "::1");
    EXPECT_EQ(c.adminPort, 9091);
    const ServerLimits& l = c.limits;
    // Compared as one list in the order of the keys in the text, so a failure prints all nine
    // values together.
    EXPECT_EQ(std::vector<std::int64_t>({l.bodyBytes, l.inflatedBytes, l.headerBytes, l.headerTimeoutMs,
                                         l.bodyTimeoutMs, l.idleTimeoutMs, l.maxConnections,
                                         l.postsPerMinutePerUid, l.postsPerMinutePerAddress}),
              std::vector<std::int64_t>({1000, 2000, 4096, 1, 2, 3, 4, 5, 6}));
    EXPECT_EQ(c.workerThreads, 48);
    EXPECT_TRUE(c.ioThreadsRealtime);
    EXPECT_FALSE(c.storage.groupCommit);
    EXPECT_EQ(c.storage.maxBatchPosts, 12);
    EXPECT_EQ(c.storage.writerConnections, 6);
    EXPECT_EQ(c.storage.sqliteWalLimitMib, 16);
    const GameConfig& g = c.games.at(0);
    EXPECT_EQ(g.modes, (std::vector<std::string>{"Easy", "Hard"}));
    const WeighingLimits& w = g.rules.limits;
    EXPECT_EQ(std::vector<std::int64_t>({w.minPlayTenths, w.maxPlayTenths, w.maxPointsPerSecond,
                                         w.maxIdleSeconds, w.clockSkewSeconds}),
              std::vector<std::int64_t>({7, 8, 9, 10, 11}));
    EXPECT_EQ(g.ranks, 5);
    EXPECT_EQ(std::vector<std::int64_t>({g.review.top, g.review.maxNamesPerMachine, g.review.outlierMinResults}),
              std::vector<std::int64_t>({0, 3, 50}));
    EXPECT_DOUBLE_EQ(g.review.outlierQuantile, 0.99);
    EXPECT_EQ(c.playerSecret, "sixteen or more chars");
    // Flattens the ranges into low, high, low, high, so that they compare as a plain list of
    // numbers.
    const auto ranges = [](const WeighingLimits& limits) {
        std::vector<std::int64_t> ends;
        for (const ChangeRange& range : limits.scoreChanges) ends.insert(ends.end(), {range.low, range.high});
        return ends;
    };
    // A single number becomes a range with equal ends: 10 gives 10 to 10 and -5 gives -5 to -5,
    // while [20, 30] stays as written.
    EXPECT_EQ(ranges(w), (std::vector<std::int64_t>{10, 10, 20, 30, -5, -5}));
    EXPECT_EQ(std::vector<std::int64_t>({w.maxScoreChange, w.maxPointsPerLevel, w.maxChangePointsPerSecond,
                                         w.startLives, w.maxLives, w.maxLevel, w.maxSameIntervalPercent}),
              std::vector<std::int64_t>({12, 13, 14, 3, 15, 16, 17}));
    // Each mode: the game's keys, with its own over them.
    ASSERT_EQ(g.rules.modeLimits.size(), 2u);
    // The first mode's table is empty, so mode 0 has the game's limits unchanged.
    EXPECT_EQ(ranges(g.rules.LimitsOf(0)), ranges(w));
    EXPECT_EQ(g.rules.LimitsOf(0).maxLevel, 16);
    // A mode's score_changes replace the game's list as a whole; the game's 10, 20 to 30 and -5
    // are not added to it.
    EXPECT_EQ(ranges(g.rules.LimitsOf(1)), (std::vector<std::int64_t>{1, 99}));
    EXPECT_EQ(g.rules.LimitsOf(1).maxScoreChange, 99);
    // The second mode's table sets neither max_level nor min_play_tenths, so the game's 16 and 7
    // still hold.
    EXPECT_EQ(g.rules.LimitsOf(1).maxLevel, 16);
    EXPECT_EQ(g.rules.LimitsOf(1).minPlayTenths, 7);
    ASSERT_EQ(g.rules.releases.size(), 1u);
    EXPECT_EQ(g.rules.releases[0].name, "1.0");
    EXPECT_EQ(g.rules.releases[0].exe, -1234567);
    EXPECT_EQ(g.rules.releases[0].library, 7654321);
    EXPECT_EQ(g.rules.releases[0].settings, 42);
}

// The environment's salt is used whether or not the file has one, and it satisfies RequireSalt
// just as a salt in the file would.
TEST(ServerConfig, SaltFromTheEnvironmentWins) {
    EXPECT_EQ(ParseServerConfig(std::string("salt = \"abcdefghij\"\n") + kGame, "s.toml", "0123456789").salt,
              "0123456789");
    const ServerConfig fromEnvironment = ParseServerConfig(kGame, "s.toml", "0123456789");
    EXPECT_EQ(fromEnvironment.salt, "0123456789");
    EXPECT_NO_THROW(RequireSalt(fromEnvironment));
    // The environment's salt is checked for form too, and already while parsing.
    EXPECT_THROW(ParseServerConfig(kGame, "s.toml", "short"), ConfigError);
}

// Without a salt the server does not start, and says how to give it one.
TEST(ServerConfig, NoSaltSaysHowToSetIt) {
    // The failure line is reached only if nothing was thrown; the catch then checks the parts of
    // the error one by one.
    try {
        RequireSalt(ParseServerConfig(kGame, "/etc/s.toml", nullptr));
        ADD_FAILURE() << "no salt accepted";
    } catch (const ConfigError& error) {
        // RequireSalt gets nothing but the configuration, so the parsed result has to carry the
        // name of its file for this message.
        EXPECT_EQ(error.file(), "/etc/s.toml");
        EXPECT_EQ(error.key(), "salt");
        for (const char* part : {"salt = ", "HSCORE_UPLOAD_SALT", "HSCORE_SERVER_SALT"})
            EXPECT_NE(error.problem().find(part), std::string::npos) << error.problem();
    }
}

// The TLS files are read at start: each names its key, the file and why.
TEST(ServerConfig, TlsFilesMustBeReadable) {
    const std::filesystem::path folder = std::filesystem::temp_directory_path() / "hscore-config-tls";
    std::filesystem::create_directories(folder);
    // The stream is a temporary, closed at the end of this statement, so the file is complete
    // before the parser opens it.
    std::ofstream(folder / "cert.pem") << "x";
    const std::string file = (folder / "s.toml").string();
    // Both names are relative and are looked up beside s.toml in the scratch folder. The
    // certificate exists and the key does not, so the error has to name tls.key.
    const std::string tls = "[tls]\ncertificate = \"cert.pem\"\nkey = \"missing.pem\"\n";
    try {
        ParseServerConfig(tls + kGame, file, nullptr);
        ADD_FAILURE() << "a missing key file accepted";
    } catch (const ConfigError& error) {
        EXPECT_EQ(error.key(), "tls.key");
        // The message gives the full resolved path, not the short name from the text, so an
        // operator sees where the server looked.
        EXPECT_NE(error.problem().find((folder / "missing.pem").string()), std::string::npos) << error.problem();
        EXPECT_NE(error.problem().find("No such file"), std::string::npos) << error.problem();
    }
    // One character is enough for both files here: parsing asks that they can be read, not that
    // they hold a real certificate or key.
    std::ofstream(folder / "missing.pem") << "x";
    const ServerConfig config = ParseServerConfig(tls + kGame, file, nullptr);
    EXPECT_EQ(config.tlsCertificate, (folder / "cert.pem").string());
    EXPECT_EQ(config.tlsKey, (folder / "missing.pem").string());
    // A missing.pem left in this folder would let the first parse of a later run succeed and fail
    // the test.
    std::filesystem::remove_all(folder);
}

// Each bad configuration names its key; the salt's value never appears.
TEST(ServerConfig, BadConfigurationsNameTheKey) {
    // The key has to match in full, while the problem need only occur in the message, so its
    // wording can change around that part.
    struct Case {
        std::string text;
        std::string key;
        std::string problem;  // a part of it
    };
    // A std::string, because two plain character pointers or literals cannot be joined with +.
    const std::string game = kGame;
    const Case cases[] = {
        {"listen = 8080\n" + game, "listen", "text"},
        {"listen = \"localhost\"\n" + game, "listen", "HOST:PORT"},
        {"listen = \"127.0.0.1:99999\"\n" + game, "listen", "port"},
        {"listen = \"localhost:8080\"\n" + game, "listen", "\"localhost\" is not an IP address"},
        {"listen = \"[localhost]:8080\"\n" + game, "listen", "not an IP address"},
        {"listen = \"127.0.0.1:8080\"\n[admin]\nlisten = \"127.0.0.1:8080\"\n" + game, "admin.listen",
         "port of its own"},
        {"listen = \"0.0.0.0:8080\"\n[admin]\nlisten = \"127.0.0.1:8080\"\n" + game, "admin.listen",
         "port of its own"},
        {"[admin]\nlisten = \"admin.example:9000\"\n" + game, "admin.listen", "not an IP address"},
        {"[admin]\nport = 9000\n" + game, "admin.port", "unknown key"},
        {"database = \"mysql://root:pw-secret@db/scores\"\n" + game, "database", "\"mysql\""},
        {"database = \"sqlite:\"\n" + game, "database", "names no file"},
        {"[tls]\ncertificate = \"/nonexistent/c.pem\"\nkey = \"/nonexistent/k.pem\"\n" + game, "tls.certificate",
         "cannot read /nonexistent/c.pem"},
        {"salt = \"Kv7#qR2m!xy\"\n" + game, "salt", "10 printable"},
        {"home_url = \"www.example\"\n" + game, "home_url", "http"},
        {"colour = 1\n" + game, "colour", "unknown key"},
        {"[limits]\nbody_bytes = -1\n" + game, "limits.body_bytes", "between"},
        {"[limits]\nbody_byte = 100\n" + game, "limits.body_byte", "unknown key"},
        {"[storage]\ngroup_commit = 1\n" + game, "storage.group_commit", "true or false"},
        {"[storage]\nmax_batch_posts = 0\n" + game, "storage.max_batch_posts", "between"},
        {"[storage]\nwriter_connections = 0\n" + game, "storage.writer_connections", "between"},
        {"[storage]\nsqlite_wal_limit_mib = 0\n" + game, "storage.sqlite_wal_limit_mib", "between"},
        {"[storage]\nwriter_connections = 2\n" + game, "storage.writer_connections", "must be 1 with SQLite"},
        {"database = \"sqlite:x.db\"\n[storage]\nwriter_connections = 4\n" + game, "storage.writer_connections",
         "must be 1 with SQLite"},
        {"worker_threads = -1\n" + game, "worker_threads", "between"},
        {"io_threads_realtime = \"yes\"\n" + game, "io_threads_realtime", "true or false"},
        {"[tls]\ncertificate = \"c.pem\"\n" + game, "tls.key", "missing"},
        {"", "games", "no game"},
        {"[[games]]\nname = \"A\"\npost_path = \"/p\"\n", "games[0].list_path", "missing"},
        {"[[games]]\nname = \"A\"\nlist_path = \"l\"\npost_path = \"/p\"\n", "games[0].list_path", "'/'"},
        {"[[games]]\nname = \"A\"\nlist_path = \"/l?x=1\"\npost_path = \"/p\"\n", "games[0].list_path", "plain"},
        {"[[games]]\nname = \"A\"\nlist_path = \"/metrics\"\npost_path = \"/p\"\n", "games[0].list_path", "server"},
        {"[[games]]\nname = \"A\"\nlist_path = \"/l\"\npost_path = \"/l\"\n", "games[0].post_path", "same"},
        {game + "modes = []\n", "games[0].modes", "1 to 10"},
        {game + "[[games]]\nname = \"Star Miner\"\nlist_path = \"/b\"\npost_path = \"/b/p\"\n", "games[1].name", "twice"},
        {game + "[[games]]\nname = \"B\"\nlist_path = \"/highscores/star-miner\"\npost_path = \"/b/p\"\n",
         "games[1].list_path", "another game"},
        {game + "[games.weighing]\nmin_play_tenths = 9\nmax_play_tenths = 8\n", "games[0].weighing.min_play_tenths",
         "above"},
        {game + "ranks = 0\n", "games[0].ranks", "between"},
        {game + "review_top = -1\n", "games[0].review_top", "between"},
        {game + "max_names_per_machine = \"8\"\n", "games[0].max_names_per_machine", "whole number"},
        {game + "outlier_quantile = 1.5\n", "games[0].outlier_quantile", "between"},
        {game + "outlier_quantile = \"high\"\n", "games[0].outlier_quantile", "a number"},
        {"player_secret = \"short\"\n" + game, "player_secret", "16 characters"},
        {game + "[games.weighing]\nscore_changes = []\n", "games[0].weighing.score_changes", "empty"},
        {game + "[games.weighing]\nscore_changes = [\"10\"]\n", "games[0].weighing.score_changes", "whole numbers"},
        {game + "[games.weighing]\nscore_changes = [[1, 2, 3]]\n", "games[0].weighing.score_changes", "two numbers"},
        {game + "[games.weighing]\nscore_changes = [[5, 1]]\n", "games[0].weighing.score_changes", "low end"},
        {game + "[games.weighing]\nscore_changes = [4294967296]\n", "games[0].weighing.score_changes", "between"},
        {game + "[games.weighing]\nmax_same_interval_percent = 101\n", "games[0].weighing.max_same_interval_percent",
         "between"},
        {game + "[games.weighing]\nstart_lives = 4\nmax_lives = 3\n", "games[0].weighing.start_lives", "above"},
        {game + "[[games.weighing.modes]]\n[[games.weighing.modes]]\n", "games[0].weighing.modes", "1 modes"},
        {game + "modes = [\"A\", \"B\"]\n[[games.weighing.modes]]\n[[games.weighing.modes]]\nmax_lifes = 3\n",
         "games[0].weighing.modes[1].max_lifes", "unknown key"},
        {game + "[[games.weighing.modes]]\nmin_play_tenths = 400000\n", "games[0].weighing.modes[0].min_play_tenths",
         "above"},
        {game + "[[games.releases]]\nexe = 1\nlibrary = 2\n", "games[0].releases[0].settings", "missing"},
        {game + "[[games.releases]]\nexe = 1\nlibrary = 2\nsettings = 4294967296\n", "games[0].releases[0].settings",
         "between"},
    };
    for (const Case& c : cases) {
        // Puts the configuration text beside each failure, since the cases share the same checks.
        SCOPED_TRACE(c.text);
        try {
            ParseServerConfig(c.text, "/etc/s.toml", nullptr);
            ADD_FAILURE() << "accepted";
        } catch (const ConfigError& error) {
            EXPECT_EQ(error.file(), "/etc/s.toml");
            EXPECT_EQ(error.key(), c.key);
            EXPECT_NE(error.problem().find(c.problem), std::string::npos) << error.problem();
            // The whole message is searched, not just the problem, and for each case: it must stay
            // on one line and hold neither the salt nor the database password. The mysql case may
            // therefore name the scheme but not repeat the address.
            const std::string line = error.what();
            EXPECT_EQ(line.find('\n'), std::string::npos);
            EXPECT_EQ(line.find(kSalt), std::string::npos);
            EXPECT_EQ(line.find("Kv7#qR2m!xy"), std::string::npos);
            EXPECT_EQ(line.find("pw-secret"), std::string::npos);
        }
    }
}

// A syntax error belongs to no key, so the message gives the line instead: the first line is valid
// and the second is not.
TEST(ServerConfig, TomlSyntaxErrorNamesTheLine) {
    try {
        ParseServerConfig("listen = \"127.0.0.1:1\"\nthis is not toml\n", "/etc/s.toml", nullptr);
        ADD_FAILURE() << "accepted";
    } catch (const ConfigError& error) {
        EXPECT_NE(std::string(error.what()).find("/etc/s.toml: line 2"), std::string::npos) << error.what();
    }
    // A file that cannot be opened ends in the same exception type as a bad value, so a caller
    // needs one handler for both.
    EXPECT_THROW(LoadServerConfig("/nonexistent/server.toml", nullptr), ConfigError);
}

}  // namespace
}  // namespace hs::server
