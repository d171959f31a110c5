#include "server/app/server_command.h"

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <thread>

#include "report/reader/build_version.h"
#include "server/admin/admin_command.h"
#include "server/app/player_id.h"
#include "server/app/request_log.h"
#include "server/app/score_pages.h"
#include "server/app/score_service.h"
#include "server/app/server_metrics.h"
#include "server/app/thread_priority.h"
#include "server/config/server_config.h"
#include "server/console/console_service.h"
#include "server/http/http_server.h"
#include "server/storage/database_setting.h"
#include "server/storage/score_store.h"
#include "server/storage/sqlite/sqlite_file_access.h"
#include "server/storage/sqlite/sqlite_server_lock.h"

namespace hs::server {

namespace {

const char* const kUsage = "usage: hscore-server --config FILE [check | admin COMMAND [ARGS...]] (see: hscore-server --help)\n";

void PrintHelp(std::ostream& out) {
    out << "usage: hscore-server --config FILE [check | admin COMMAND [ARGS...]]\n"
           "       hscore-server --help | --version\n"
           "\n"
           "Without a command the server serves until SIGINT or SIGTERM: the players'\n"
           "listener (listen) and the admin listener ([admin] listen: /metrics,\n"
           "/healthz, /readyz and the moderators' console, /console/).\n"
           "\n"
           "Commands:\n"
           "  check                   reads the configuration, opens the database and\n"
           "                          checks that it takes a write, then exits\n"
           "  admin COMMAND [ARGS...] moderation, against the configuration's database\n"
           "                          (beside a running server too):\n"
        << AdminCommandList()
        << "\n"
           "Options:\n"
           "  --config FILE, --config=FILE\n"
           "                          the configuration (TOML; every key: the README's\n"
           "                          \"Configuration keys\"); before or after the command\n"
           "  --help, -h              this text\n"
           "  --version               the version of this build\n"
           "\n"
           "Environment:\n"
           "  HSCORE_SERVER_SALT      the salt, in place of the configuration's key salt\n"
           "\n"
           "Exit status: 0 done; 1 a failure at run time (the database, the address in\n"
           "use, another server on the SQLite file); 2 a bad configuration or command\n"
           "line. Every failure is one line on standard error.\n";
}

// A message of a library (libpq's run over lines) as one line of the log.
std::string OneLine(const std::string& text) {
    std::string line;
    for (char c : text) {
        if (c == '\n' || c == '\r' || c == '\t') {
            if (!line.empty() && line.back() != ' ') line += ' ';
        } else {
            line += c;
        }
    }
    while (!line.empty() && line.back() == ' ') line.pop_back();
    return line;
}

std::string UrlHost(const std::string& host) { return host.find(':') != std::string::npos ? "[" + host + "]" : host; }

// The HTTP server's failure to set up as the configuration's mistake (exit
// status 2: the key and the problem), or as one of the moment (1: the
// address is in use, which another start may find free).
[[noreturn]] void ThrowSetupError(const ServerConfig& config, const HttpSetupError& error, const char* listenKey) {
    switch (error.part()) {
        case HttpSetupError::Part::TlsCertificate: throw ConfigError(config.file, "tls.certificate", error.what());
        case HttpSetupError::Part::TlsKey: throw ConfigError(config.file, "tls.key", error.what());
        case HttpSetupError::Part::Address:
            if (error.code() == std::errc::address_in_use)
                throw std::runtime_error(config.file + ": " + listenKey + ": " + error.what());
            throw ConfigError(config.file, listenKey,
                              std::string(error.what()) +
                                  (error.code() == std::errc::permission_denied
                                       ? " (a port below 1024 needs CAP_NET_BIND_SERVICE)"
                                       : ""));
    }
    throw ConfigError(config.file, listenKey, error.what());
}

HttpServerOptions ListenerOptions(const ServerConfig& config) {
    HttpServerOptions options;
    options.headerBytes = static_cast<std::size_t>(config.limits.headerBytes);
    options.bodyBytes = static_cast<std::size_t>(config.limits.bodyBytes);
    options.headerTimeout = std::chrono::milliseconds(config.limits.headerTimeoutMs);
    options.bodyTimeout = std::chrono::milliseconds(config.limits.bodyTimeoutMs);
    options.idleTimeout = std::chrono::milliseconds(config.limits.idleTimeoutMs);
    options.maxConnections = static_cast<std::size_t>(config.limits.maxConnections);
    return options;
}

// The threads that read, weigh, write and answer the posts yield to the
// I/O threads, which answer the pages: a nice value of 10, and a slice of
// 0.1 ms instead of the kernel's few milliseconds, so that an I/O thread
// woken for a page waits for one of them at most that long. Without them
// the pages' p99 under a load of posts was 12 to 16 times their p99 idle
// (bench/README.md, run 14).
constexpr int kPostsNice = 10;
constexpr std::int64_t kPostsSliceNs = 100000;

void YieldToThePages(const char* name) {
    NameThisThread(name);
    LowerThisThreadsPriority(kPostsNice, kPostsSliceNs);
}

// Opens the store that the configuration names. A SQLite file that this
// process cannot write is named with the cause (its owner and mode, the
// user the server runs as) in the StoreError.
std::unique_ptr<ScoreStore> OpenStore(const ServerConfig& config, ServerMetrics& metrics, bool probeWrite) {
    StoreOptions storeOptions;
    storeOptions.maxBatchPackets =
        config.storage.groupCommit ? static_cast<std::size_t>(config.storage.maxBatchPosts) : 1;
    storeOptions.databaseTimeoutMs = config.storage.databaseTimeoutMs;
    storeOptions.writerConnections = static_cast<std::size_t>(config.storage.writerConnections);
    storeOptions.sqliteLogLimitBytes = config.storage.sqliteWalLimitMib << 20;
    storeOptions.onCommit = [&metrics](std::size_t posts) { metrics.CountCommit(posts); };
    storeOptions.onWriterTime = [&metrics](double statements, double commit, double boards) {
        metrics.CountWriterTime(statements, commit, boards);
    };
    storeOptions.writerThreadStart = [] { YieldToThePages("hscore-commit"); };
    // The database named in the message: a SQLite file by its path, a
    // PostgreSQL one by its engine alone (the URL may hold a password).
    const std::string file = SqliteFileOf(config.database, config.dataFolder);
    const std::string database = file.empty() ? std::string("the PostgreSQL database") : "the SQLite database " + file;
    // Why this process may not write the file, when that is the cause.
    const auto failed = [&file, &database](const std::string& what, const StoreError& error) {
        const std::string access = file.empty() ? std::string() : SqliteAccessProblem(file);
        if (access.empty()) return StoreError(database + what + OneLine(error.what()));
        return StoreError(database + " cannot be written: " + access + " (" + OneLine(error.what()) + ")");
    };
    std::unique_ptr<ScoreStore> store;
    try {
        store = OpenScoreStore(config.database, config.dataFolder, std::move(storeOptions));
    } catch (const StoreError& error) {
        if (file.empty()) throw;
        throw failed(": ", error);
    }
    try {
        if (probeWrite) store->ProbeWrite();
    } catch (const StoreError& error) {
        throw failed(" cannot be written: ", error);
    }
    return store;
}

}  // namespace

int RunServerCommand(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
    std::string configPath;
    std::vector<std::string> rest;
    for (std::size_t i = 0; i < args.size(); ++i) {
        if (args[i] == "--config" && i + 1 < args.size() && configPath.empty()) {
            configPath = args[++i];
        } else if (args[i].rfind("--config=", 0) == 0 && configPath.empty()) {
            configPath = args[i].substr(9);
        } else if (args[i] == "--help" || args[i] == "-h") {
            PrintHelp(out);
            return 0;
        } else if (args[i] == "--version") {
            out << "hscore-server " << reader::BuildVersion() << "\n";
            return 0;
        } else {
            rest.push_back(args[i]);
        }
    }
    const bool admin = !rest.empty() && rest[0] == "admin";
    const bool check = rest.size() == 1 && rest[0] == "check";
    if (configPath.empty() || (!rest.empty() && !admin && !check)) {
        err << kUsage;
        return 2;
    }

    ServerConfig config;
    try {
        config = LoadServerConfig(configPath, std::getenv("HSCORE_SERVER_SALT"));
        if (!admin) RequireSalt(config);
    } catch (const ConfigError& error) {
        err << "hscore-server: " << error.what() << "\n";
        return 2;
    }

    ServerMetrics metrics;
    std::unique_ptr<SqliteServerLock> lock;
    std::unique_ptr<ScoreStore> store;
    try {
        // One server writes a SQLite file: a second one on it is refused
        // before it opens the database (the admin command and check may
        // run beside it). An import takes the file as a server does: it
        // is refused beside a running server, whose boards would not learn
        // of the imported records, and keeps one from starting meanwhile.
        const std::string file = SqliteFileOf(config.database, config.dataFolder);
        const bool importing = admin && rest.size() > 1 && rest[1] == "import";
        if ((!admin || importing) && !check && !file.empty()) lock = std::make_unique<SqliteServerLock>(file);
        store = OpenStore(config, metrics, !admin);
    } catch (const std::exception& error) {
        err << "hscore-server: " << OneLine(error.what()) << "\n";
        return 1;
    }

    if (admin) return RunAdminCommand(std::vector<std::string>(rest.begin() + 1, rest.end()), *store, out, err);
    if (check) {
        out << "hscore-server: " << configPath << ": " << config.games.size() << " game(s), database "
            << store->EngineName() << " answers and takes a write\n";
        return 0;
    }
    // Made (when it is) by the server itself, never by check or admin, so
    // that the file is the service's user's.
    try {
        config.playerSecret = PlayerIdSecret(config, std::getenv("HSCORE_PLAYER_SECRET"));
    } catch (const std::exception& error) {
        err << "hscore-server: " << OneLine(error.what()) << "\n";
        return 2;
    }

    metrics.SetBuildInfo(reader::BuildVersion(), store->EngineName());
    RequestLog log(out);
    try {
        // The machines kept before they had public ids get theirs, once.
        const std::string& secret = config.playerSecret;
        const std::int64_t given =
            store->AssignPlayerIds([&secret](const std::string& uid) { return PlayerIdOf(secret, uid); });
        if (given > 0) log.Message("hscore-server: public ids given to " + std::to_string(given) + " machines kept before");
        ScoreService service(config, *store, metrics);
        ConsoleService console(config, *store, [&log](const std::string& line) { log.Message(line); });
        const HttpObserver observe = [&log, &metrics](const HttpExchangeRecord& record) {
            metrics.CountRequest(record.route, record.status, record.seconds);
            log.Write(record);
        };
        const HttpRefusalRenderer refusalPage = [](unsigned status, const std::string&) {
            HttpResponse page;
            page.body = RenderRefusalPage(status);
            return page;
        };

        HttpServerOptions options = ListenerOptions(config);
        options.host = config.listenHost;
        options.port = config.listenPort;
        options.tlsCertificate = config.tlsCertificate;
        options.tlsKey = config.tlsKey;
        const unsigned cores = std::max(2u, std::thread::hardware_concurrency());
        options.ioThreads = std::min(cores, 4u);
        options.workerThreads = config.workerThreads > 0 ? static_cast<unsigned>(config.workerThreads)
                                                         : std::min(cores * 2, 16u);
        // The posts on a pool of their own, so that a page is never queued
        // behind them. A post waits for its commit without a thread (the
        // store answers it), so the pool is about the cores that read and
        // weigh the posts, and as many again for the reads of the database
        // before the commit (the search for the same play).
        options.postThreads = std::clamp(2 * UsableCores(), 4u, 32u);
        options.postThreadStart = [] { YieldToThePages("hscore-post"); };
        options.postHandler = [&service](const HttpRequest& request, HttpResponder respond) {
            service.HandlePost(request, respond);
        };
        options.stopOnSignals = true;
        // A page read from the boards in memory is answered on the I/O
        // thread; one that needs the database goes to the pool.
        options.quickHandler = [&service](const HttpRequest& request) { return service.HandleFromMemory(request); };
        // The pages' latency under a load of posts is that of the I/O
        // threads, which otherwise share the cores with the posts' threads.
        // The threads all have the same right: the first one tells.
        std::atomic<bool> told{false};
        if (config.ioThreadsRealtime) {
            options.ioThreadStart = [&log, &told] {
                const std::string why = MakeThisThreadRealtime();
                if (told.exchange(true)) return;
                log.Message(why.empty() ? "hscore-server: the I/O threads run under the real-time policy (io_threads_realtime)"
                                        : "hscore-server: io_threads_realtime: " + why +
                                              " (the right is CAP_SYS_NICE or RLIMIT_RTPRIO); the I/O threads run at"
                                              " the normal priority");
            };
        } else {
            // The same short slice as the posts' threads, at the normal
            // nice value: the kernel runs first the thread whose slice ends
            // first (weighed by its nice value), so with its few
            // milliseconds an I/O thread woken for a page waited for the
            // posts' threads' 0.1 ms slices, one after another.
            options.ioThreadStart = [] { LowerThisThreadsPriority(0, kPostsSliceNs); };
        }
        std::unique_ptr<HttpServer> server;
        try {
            server = std::make_unique<HttpServer>(
                options, [&service](const HttpRequest& request) { return service.Handle(request); }, observe,
                refusalPage);
        } catch (const HttpSetupError& error) {
            ThrowSetupError(config, error, "listen");
        }

        // The admin listener: plain HTTP, a thread or two (its requests are
        // few), stopped with the players' one.
        HttpServerOptions adminOptions = ListenerOptions(config);
        adminOptions.host = config.adminHost;
        adminOptions.port = config.adminPort;
        adminOptions.ioThreads = 1;
        adminOptions.workerThreads = 2;
        std::unique_ptr<HttpServer> adminServer;
        try {
            adminServer = std::make_unique<HttpServer>(
                adminOptions,
                [&service, &console](const HttpRequest& request) {
                    // The moderators' console is served here only, never on the players' listener.
                    if (ConsoleService::IsConsolePath(request.target)) return console.Handle(request);
                    return service.HandleAdmin(request);
                },
                observe);
        } catch (const HttpSetupError& error) {
            ThrowSetupError(config, error, "admin.listen");
        }

        log.Message("hscore-server " + std::string(reader::BuildVersion()) + ": listening on " +
                    (config.tlsCertificate.empty() ? "http" : "https") + "://" + UrlHost(config.listenHost) + ":" +
                    std::to_string(server->Port()) + " with " + store->EngineName() + ", " +
                    std::to_string(config.games.size()) + " game(s); admin on http://" +
                    UrlHost(config.adminHost) + ":" + std::to_string(adminServer->Port()));
        {
            std::thread adminThread([&adminServer] { adminServer->Run(); });
            // However the players' listener ends, the admin one ends with it.
            struct StopWith {
                HttpServer& server;
                std::thread& thread;
                ~StopWith() {
                    server.Stop();
                    thread.join();
                }
            } stopAdmin{*adminServer, adminThread};
            server->Run();
        }
        log.Message("hscore-server: stopped");
    } catch (const ConfigError& error) {
        err << "hscore-server: " << error.what() << "\n";
        return 2;
    } catch (const std::exception& error) {
        err << "hscore-server: " << OneLine(error.what()) << "\n";
        return 1;
    }
    return 0;
}

}  // namespace hs::server
