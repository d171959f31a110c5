// The HTTP server: Boost.Beast over Boost.Asio, asynchronous on a few I/O
// threads, with the routes run on a separate pool so that a blocking database
// call never stalls reading and writing (and the posts on one of their own). HTTP/1.1 with keep-alive, optional
// TLS. A request that can be answered without blocking (a page from memory)
// may be answered on the I/O thread (HttpServerOptions::quickHandler),
// saving it two hand-offs between threads. Limits, all enforced before a
// route runs:
//   - header bytes (431), read within the header timeout (408);
//   - body bytes: a Content-Length over the limit is answered 413 before any
//     body byte is read; a chunked body is cut off at the limit (413); the
//     body is read within the body timeout (408);
//   - an idle kept-alive connection is closed after the idle timeout;
//   - at most max_connections open connections; one more is closed at once.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <system_error>

#include "server/http/http_exchange.h"

namespace hs::server {

// Tried on the I/O thread, before a request goes to the pool: answers what
// it can without blocking (never the database, nor a lock held across a
// call to it); none sends the request on to the pool's handler, as does an
// exception.
using HttpQuickHandler = std::function<std::optional<HttpResponse>(const HttpRequest&)>;

// Gives a request its answer, from any thread, at once or later; the first
// answer counts. One dropped without an answer answers 500.
using HttpResponder = std::function<void(HttpResponse)>;
// Runs on the posts' pool in place of the handler for a POST request and
// hands its answer to the responder, at once or once what it waits for is
// done (a durable commit), so that a request that waits holds no thread.
// The request stays as it is until it is answered. An exception before it
// answered is answered 500.
using HttpAsyncHandler = std::function<void(const HttpRequest&, HttpResponder)>;

struct HttpServerOptions {
    std::string host = "127.0.0.1";
    std::uint16_t port = 8080;  // 0: any free port (see HttpServer::Port)
    std::size_t headerBytes = 8192;
    std::size_t bodyBytes = 262144;
    std::chrono::milliseconds headerTimeout{10000};
    std::chrono::milliseconds bodyTimeout{30000};
    std::chrono::milliseconds idleTimeout{60000};
    std::size_t maxConnections = 1024;
    std::string tlsCertificate, tlsKey;  // PEM files; empty: plain HTTP
    unsigned ioThreads = 2;
    unsigned workerThreads = 4;
    // POST requests run on a pool of their own of this many threads, so that
    // posts never hold up the pages; 0: every request on the one pool.
    unsigned postThreads = 0;
    bool stopOnSignals = false;  // SIGINT and SIGTERM stop Run()
    // Run first on each I/O thread (Run's own among them); may be null.
    std::function<void()> ioThreadStart;
    // Run on each thread of the posts' pool before its first post; may be
    // null.
    std::function<void()> postThreadStart;
    // Null: the POST requests go to the handler like the others (see
    // HttpAsyncHandler).
    HttpAsyncHandler postHandler;
    // Null: every request goes to the pool. Its answers are written, logged
    // and counted as the pool's are, under the same limits and timeouts.
    HttpQuickHandler quickHandler;
};

// Runs on a worker thread; may block. Must not throw (an exception is
// answered 500).
using HttpHandler = std::function<HttpResponse(const HttpRequest&)>;
// The answer to a request that the server refuses on its own (status 400,
// 408, 413, 431, 500) and its note; null: a line of plain text.
using HttpRefusalRenderer = std::function<HttpResponse(unsigned status, const std::string& note)>;
// Called once per finished exchange, refused ones included, from any thread.
using HttpObserver = std::function<void(const HttpExchangeRecord&)>;

// Why a server could not be set up: which of its settings, and the cause.
class HttpSetupError : public std::runtime_error {
public:
    enum class Part { TlsCertificate, TlsKey, Address };
    HttpSetupError(Part part, std::error_code code, const std::string& message)
        : std::runtime_error(message), part_(part), code_(code) {}
    Part part() const { return part_; }
    // The system's error of a listen (e.g. address in use, or no right to the port).
    std::error_code code() const { return code_; }

private:
    Part part_;
    std::error_code code_;
};

class HttpServer {
public:
    // Binds and listens; throws HttpSetupError with the reason when it
    // cannot (address in use, bad TLS files). Its end (after Run has
    // returned) waits for the answers of the requests still running.
    HttpServer(HttpServerOptions options, HttpHandler handler, HttpObserver observer,
               HttpRefusalRenderer refusal = nullptr);
    ~HttpServer();
    HttpServer(const HttpServer&) = delete;
    HttpServer& operator=(const HttpServer&) = delete;

    std::uint16_t Port() const;
    // Serves until Stop() (from any thread, a signal handler's thread too).
    void Run();
    void Stop();

    struct State;  // defined in the source file

private:
    std::unique_ptr<State> state_;
};

}  // namespace hs::server
