// The routes of the score server:
//   POST <post path>                     a game's send-page form (Data2)
//   GET  <list path>                     the game's online high-score list
//   GET  /api/v1/games/<game>/scores     a board as JSON
//   GET  /api/v1/games/<game>/players/<uid>   a machine's results as JSON
//   GET  /healthz                        200 while the database answers
//   GET  /metrics                        Prometheus text
//   GET  /KRHSImages/<file>              the images of the pages
#pragma once

#include <cstdint>
#include <ctime>
#include <functional>
#include <memory>

#include "report/reader/upload_packet_reader.h"
#include "server/app/server_metrics.h"
#include "server/config/server_config.h"
#include "server/http/http_exchange.h"
#include "server/weighing/rate_limiter.h"

namespace hs::server {

class ScoreStore;

class ScoreService {
public:
    // `clock` gives the time of receipt in seconds since 1970 UTC (tests
    // give their own). The store and metrics outlive the service.
    ScoreService(const ServerConfig& config, ScoreStore& store, ServerMetrics& metrics,
                 std::function<std::int64_t()> clock = nullptr);

    // Safe from many threads at once; blocks on the database.
    HttpResponse Handle(const HttpRequest& request);

private:
    HttpResponse Post(const GameConfig& game, const HttpRequest& request, const std::string& query);
    HttpResponse List(const GameConfig& game, const std::string& query);
    HttpResponse ApiScores(const GameConfig& game, const std::string& query);
    HttpResponse ApiPlayer(const GameConfig& game, const std::string& uid);
    HttpResponse Api(const std::vector<std::string>& segments, const std::string& query);
    HttpResponse PostError(const GameConfig& game, unsigned status, const std::string& error,
                           const std::string& title, const std::string& message);
    std::string ListLink(const GameConfig& game) const;
    std::string ModeName(const GameConfig& game, std::int32_t mode) const;

    const ServerConfig& config_;
    ScoreStore& store_;
    ServerMetrics& metrics_;
    std::function<std::int64_t()> clock_;
    reader::UploadSalt salt_;
    RateLimiter perUid_;
    RateLimiter perAddress_;
};

}  // namespace hs::server
