#include "server/app/server_command.h"

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <thread>

#include "report/reader/upload_packet_reader.h"
#include "server/admin/admin_command.h"
#include "server/app/player_id.h"
#include "server/app/request_log.h"
#include "server/app/score_pages.h"
#include "server/app/score_service.h"
#include "server/app/server_metrics.h"
#include "server/app/thread_priority.h"
#include "server/config/server_config.h"
#include "server/http/http_server.h"
#include "server/storage/database_setting.h"
#include "server/storage/score_store.h"

namespace hs::server {

namespace {

const char* const kUsage =
    "usage: hscore-server --config FILE [admin ARGS... | check]\n"
    "       hscore-server admin --config FILE ARGS...   (hscore-server --config FILE admin help)\n";

std::string BuiltInSaltText() {
    const reader::UploadSalt salt = reader::BuiltInSalt();
    return std::string(reinterpret_cast<const char*>(salt.bytes), kUploadSaltLength);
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
            out << kUsage;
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
        config = LoadServerConfig(configPath, BuiltInSaltText(), std::getenv("HSCORE_SERVER_SALT"));
    } catch (const ConfigError& error) {
        err << "hscore-server: " << error.what() << "\n";
        return 2;
    }

    ServerMetrics metrics;
    std::unique_ptr<ScoreStore> store;
    try {
        if (!NamesPostgres(config.database)) std::filesystem::create_directories(config.dataFolder);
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
        store = OpenScoreStore(config.database, config.dataFolder, std::move(storeOptions));
    } catch (const std::exception& error) {
        err << "hscore-server: database: " << OneLine(error.what()) << "\n";
        return 1;
    }

    if (admin) return RunAdminCommand(std::vector<std::string>(rest.begin() + 1, rest.end()), *store, out, err);
    try {
        config.playerSecret = PlayerIdSecret(config, std::getenv("HSCORE_PLAYER_SECRET"));
    } catch (const std::exception& error) {
        err << "hscore-server: " << OneLine(error.what()) << "\n";
        return 2;
    }
    if (check) {
        out << "hscore-server: " << configPath << ": " << config.games.size() << " game(s), database "
            << store->EngineName() << " answers\n";
        return 0;
    }

    RequestLog log(out);
    try {
        // The machines kept before they had public ids get theirs, once.
        const std::string& secret = config.playerSecret;
        const std::int64_t given =
            store->AssignPlayerIds([&secret](const std::string& uid) { return PlayerIdOf(secret, uid); });
        if (given > 0) log.Message("hscore-server: public ids given to " + std::to_string(given) + " machines kept before");
        ScoreService service(config, *store, metrics);
        HttpServerOptions options;
        options.host = config.listenHost;
        options.port = config.listenPort;
        options.headerBytes = static_cast<std::size_t>(config.limits.headerBytes);
        options.bodyBytes = static_cast<std::size_t>(config.limits.bodyBytes);
        options.headerTimeout = std::chrono::milliseconds(config.limits.headerTimeoutMs);
        options.bodyTimeout = std::chrono::milliseconds(config.limits.bodyTimeoutMs);
        options.idleTimeout = std::chrono::milliseconds(config.limits.idleTimeoutMs);
        options.maxConnections = static_cast<std::size_t>(config.limits.maxConnections);
        options.tlsCertificate = config.tlsCertificate;
        options.tlsKey = config.tlsKey;
        const unsigned cores = std::max(2u, std::thread::hardware_concurrency());
        options.ioThreads = std::min(cores, 4u);
        options.workerThreads = config.workerThreads > 0 ? static_cast<unsigned>(config.workerThreads)
                                                         : std::min(cores * 2, 16u);
        // As many again for the posts, which wait for their commit: a page
        // is never queued behind them.
        options.postThreads = options.workerThreads;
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
        }
        HttpServer server(
            options, [&service](const HttpRequest& request) { return service.Handle(request); },
            [&log, &metrics](const HttpExchangeRecord& record) {
                metrics.CountRequest(record.route, record.status, record.seconds);
                log.Write(record);
            },
            [](unsigned status, const std::string&) {
                HttpResponse page;
                page.body = RenderRefusalPage(status);
                return page;
            });
        const std::string host =
            config.listenHost.find(':') != std::string::npos ? "[" + config.listenHost + "]" : config.listenHost;
        log.Message(std::string("hscore-server: listening on ") + (config.tlsCertificate.empty() ? "http" : "https") +
                    "://" + host + ":" + std::to_string(server.Port()) + " with " + store->EngineName() + ", " +
                    std::to_string(config.games.size()) + " game(s)");
        server.Run();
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
