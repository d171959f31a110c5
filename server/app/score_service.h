// The routes of the score server. The players' listener (Handle):
//   POST <post path>                     a game's send-page form (Data2)
//   GET  <list path>                     the game's online high-score list
//   GET  /api/v1/games/<game>/scores     a board as JSON
//   GET  /api/v1/games/<game>/players/<id>    a machine's results as JSON, by
//                                        its public id (never the UID)
//   GET  /KRHSImages/<file>              the images of the pages
// The admin listener (HandleAdmin), what is not the players':
//   GET  /healthz                        200 while the server runs (liveness)
//   GET  /readyz                         200 while the database takes a write, else 503 and why
//   GET  /metrics                        Prometheus text
#pragma once

#include <cstdint>
#include <ctime>
#include <functional>
#include <memory>
#include <optional>
#include <variant>

#include "report/reader/upload_packet_reader.h"
#include "server/app/review_holds.h"
#include "server/app/server_metrics.h"
#include "server/config/server_config.h"
#include "server/http/http_exchange.h"
#include "server/storage/records.h"
#include "server/weighing/rate_limiter.h"
#include "server/weighing/verdict.h"

namespace hs::server {

class ScoreStore;
class StoreError;

class ScoreService {
public:
    // `clock` gives the time of receipt in seconds since 1970 UTC (tests
    // give their own). The store and metrics outlive the service. The
    // configuration's playerSecret must be set (PlayerIdSecret gives the
    // server's).
    ScoreService(const ServerConfig& config, ScoreStore& store, ServerMetrics& metrics,
                 std::function<std::int64_t()> clock = nullptr);

    // Safe from many threads at once; blocks on the database.
    HttpResponse Handle(const HttpRequest& request);
    // Handle without holding the calling thread while a post waits for its
    // commit: `respond` is given Handle's answer, for a post that is kept
    // once it is durable, on a thread of the store's. Safe from many threads
    // at once; blocks on the database for what precedes a post's commit (the
    // search for the same play) and for the other requests.
    void HandlePost(const HttpRequest& request, const std::function<void(HttpResponse)>& respond);
    // The answer of Handle to a request that needs nothing of the database
    // but the boards the store holds in memory (the list page, the JSON
    // board, the images, the answers to bad addresses): the same status,
    // headers and body. None for every other request, and when the store
    // cannot answer the boards from memory: Handle answers those. Never
    // blocks on the database; safe from many threads at once.
    std::optional<HttpResponse> HandleFromMemory(const HttpRequest& request);
    // The admin listener's routes. Safe from many threads at once; blocks on
    // the database.
    HttpResponse HandleAdmin(const HttpRequest& request);

private:
    // Handle's routes; with `fromMemory`, none where the answer would need
    // the database (see HandleFromMemory).
    std::optional<HttpResponse> Route(const HttpRequest& request, bool fromMemory);
    std::optional<Board> ReadBoard(const BoardQuery& query, bool fromMemory);
    HttpResponse Post(const GameConfig& game, const HttpRequest& request, const std::string& query);
    // A post up to its store: the answer when it is refused, else the
    // record to keep.
    std::variant<HttpResponse, PacketRecord> ReadPost(const GameConfig& game, const HttpRequest& request,
                                                      const std::string& query);
    // The answers of a post kept (or kept before), and of one the store failed.
    HttpResponse Stored(const GameConfig& game, const PostOutcome& outcome);
    HttpResponse NotStored(const GameConfig& game, const StoreError& error);
    std::optional<HttpResponse> List(const GameConfig& game, const std::string& query, bool fromMemory);
    std::optional<HttpResponse> ApiScores(const GameConfig& game, const std::string& query, bool fromMemory);
    HttpResponse ApiPlayer(const GameConfig& game, const std::string& playerId);
    std::optional<HttpResponse> Api(const std::vector<std::string>& segments, const std::string& query,
                                    bool fromMemory);
    void FlagReplays(const GameConfig& game, PacketRecord& record);
    HttpResponse PostError(const GameConfig& game, unsigned status, const std::string& error,
                           const std::string& title, const std::string& message);
    std::string ListLink(const GameConfig& game) const;
    std::string ModeName(const GameConfig& game, std::int32_t mode) const;

    const ServerConfig& config_;
    ScoreStore& store_;
    ServerMetrics& metrics_;
    std::function<std::int64_t()> clock_;
    reader::UploadSalt salt_;
    std::string playerSecret_;
    // Posts per machine from one client address: posts under a UID from
    // elsewhere never use up those of the machine's own address.
    RateLimiter perMachine_;
    RateLimiter perAddress_;
    ReviewHolds holds_;
};

}  // namespace hs::server
