#include "server/http/http_server.h"

#include <boost/asio/bind_executor.hpp>
#include <boost/asio/executor_work_guard.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/signal_set.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/ssl.hpp>
#include <boost/asio/thread_pool.hpp>
#include <boost/asio/write.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/ssl.hpp>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <csignal>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <thread>
#include <vector>

namespace hs::server {

namespace net = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
namespace ssl = net::ssl;
using tcp = net::ip::tcp;
using Clock = std::chrono::steady_clock;

// Sessions point to the state without owning it: the state outlives them,
// since the io_contexts that hold their handlers are its members and are
// destroyed (and with them every waiting session) before the members that
// sessions use.
//
// Each I/O thread runs an io_context of its own, alone, and the accepted
// connections are dealt out among them in turn: a connection's handlers all
// run on its thread, with no strand, and the threads share no queue of
// handlers nor its lock. An answer given from another thread (a post's,
// once its batch is durable) wakes only the thread of its connection; the
// answers of a batch given while that thread runs are taken in the same
// turn.
struct HttpServer::State {
    HttpServerOptions options;
    HttpHandler handler;
    HttpObserver observer;
    HttpRefusalRenderer refusal;
    std::atomic<std::size_t> connections{0};
    std::atomic<bool> stopping{false};
    std::optional<ssl::context> tls;
    net::thread_pool workers;
    std::optional<net::thread_pool> posters;  // the POST requests', when apart
    std::vector<std::unique_ptr<net::io_context>> ios;  // one an I/O thread; the first accepts
    // Keeps each io_context running while it has no connection; Stop ends them.
    std::vector<net::executor_work_guard<net::io_context::executor_type>> running;
    std::size_t nextIo = 0;  // the io_context of the next accepted connection
    tcp::acceptor acceptor;
    net::steady_timer acceptRetry;
    net::signal_set signals;
    // The requests given to the asynchronous handler and not answered yet:
    // the server's end waits for them, since their answers go through the io_contexts.
    std::mutex answersMutex;
    std::condition_variable answered;
    std::size_t unanswered = 0;

    State(HttpServerOptions o, HttpHandler h, HttpObserver obs, HttpRefusalRenderer r)
        : options(std::move(o)), handler(std::move(h)), observer(std::move(obs)), refusal(std::move(r)),
          workers(options.workerThreads ? options.workerThreads : 1), ios(Contexts(options.ioThreads)),
          running(Guards(ios)), acceptor(*ios.front()), acceptRetry(*ios.front()), signals(*ios.front()) {
        if (options.postThreads) posters.emplace(options.postThreads);
    }

    // Each run by one thread only (the concurrency hint 1).
    static std::vector<std::unique_ptr<net::io_context>> Contexts(unsigned threads) {
        std::vector<std::unique_ptr<net::io_context>> contexts;
        for (unsigned i = 0; i < std::max(threads, 1u); ++i) contexts.push_back(std::make_unique<net::io_context>(1));
        return contexts;
    }
    static std::vector<net::executor_work_guard<net::io_context::executor_type>> Guards(
        const std::vector<std::unique_ptr<net::io_context>>& contexts) {
        std::vector<net::executor_work_guard<net::io_context::executor_type>> guards;
        for (const auto& context : contexts) guards.push_back(net::make_work_guard(*context));
        return guards;
    }

    void Accept();
    void Awaiting() {
        std::lock_guard<std::mutex> lock(answersMutex);
        ++unanswered;
    }
    // On a thread of the posts' pool, before its post: its start, once.
    void OnPostThread() {
        static thread_local bool started = false;
        if (started || !options.postThreadStart) return;
        started = true;
        try {
            options.postThreadStart();
        } catch (...) {  // the thread runs as it is
        }
    }
    void Answered() {
        std::lock_guard<std::mutex> lock(answersMutex);
        if (--unanswered == 0) answered.notify_all();
    }
};

namespace {

// The answers the server gives on its own, before any route.
HttpResponse Refusal(unsigned status, const char* note) {
    HttpResponse response;
    response.status = status;
    response.contentType = "text/plain; charset=utf-8";
    response.route = "refused";
    response.note = note;
    response.body = std::string(http::obsolete_reason(static_cast<http::status>(status))) + "\n";
    return response;
}

// A route that failed (threw, or gave no answer).
HttpResponse RouteFailed() {
    HttpResponse response = Refusal(500, "route_failed");
    response.route = "error";
    return response;
}

std::string PathOf(const std::string& target) { return target.substr(0, target.find('?')); }

// The framing of a request's body by its Transfer-Encoding (RFC 9112,
// section 6.3): none, or exactly "chunked" as the final coding, on HTTP/1.1,
// and never with a Content-Length. A server and a proxy in front of it that
// framed such a request differently would each see requests the other does
// not (a request smuggled inside another one's body): it is refused and the
// connection closed. The parser has framed the body by then; this decides
// whether it may be read.
enum class Framing { Fine, Faulty, UnknownCoding };

template <class Header>
Framing FramingOf(const Header& header) {
    bool any = false;
    std::vector<std::string> codings;
    for (const auto& field : header) {
        if (field.name() != http::field::transfer_encoding) continue;
        any = true;
        const std::string value(field.value());
        std::size_t begin = 0;
        while (begin <= value.size()) {
            const std::size_t comma = std::min(value.find(',', begin), value.size());
            std::string coding = value.substr(begin, comma - begin);
            const auto first = coding.find_first_not_of(" \t");
            const auto last = coding.find_last_not_of(" \t");
            coding = first == std::string::npos ? std::string() : coding.substr(first, last - first + 1);
            if (!coding.empty()) codings.push_back(coding);  // empty list elements are allowed
            begin = comma + 1;
        }
    }
    if (!any) return Framing::Fine;
    if (header.version() < 11 || header.count(http::field::content_length) > 0) return Framing::Faulty;
    if (codings.empty() || !beast::iequals(codings.back(), "chunked")) return Framing::Faulty;
    for (std::size_t i = 0; i + 1 < codings.size(); ++i) {
        if (beast::iequals(codings[i], "chunked")) return Framing::Faulty;  // chunked twice
    }
    // A coding under the chunks (gzip, ...) is one this server does not undo.
    return codings.size() == 1 ? Framing::Fine : Framing::UnknownCoding;
}

// One connection. Stream is beast::tcp_stream or an ssl_stream over it; the
// connection runs on the one thread of its io_context.
template <class Stream>
class Session : public std::enable_shared_from_this<Session<Stream>> {
public:
    Session(HttpServer::State* server, Stream stream, std::string client)
        : server_(std::move(server)), stream_(std::move(stream)), client_(std::move(client)),
          deadlineTimer_(stream_.get_executor()) {}

    ~Session() { server_->connections.fetch_sub(1); }

    void Start() {
        if constexpr (kTls) {
            Lowest().expires_after(server_->options.headerTimeout);
            stream_.async_handshake(ssl::stream_base::server,
                                    [self = this->shared_from_this()](beast::error_code ec) {
                                        if (ec) return self->Close();
                                        self->WaitForRequest();
                                    });
        } else {
            WaitForRequest();
        }
    }

private:
    static constexpr bool kTls = !std::is_same_v<Stream, beast::tcp_stream>;

    beast::tcp_stream& Lowest() { return beast::get_lowest_layer(stream_); }

    // The deadline of the wait, read or write that follows. When it passes,
    // the operation is cancelled; the connection stays open, so that a
    // request cut off in the middle can still be answered 408 (the stream's
    // own timeout closes the socket). The stream's timeout does not cover a
    // wait on its socket either.
    //
    // One timer serves all of the connection's deadlines and is set only
    // when it would go off too late for the new one: a deadline that ends,
    // or one that is later than the timer, costs no operation on the timer
    // (each takes locks that every I/O thread shares, and a cancelled wait
    // is one more handler to run). When the timer goes off before the
    // current deadline, it is set again for it.
    void StartDeadline(std::chrono::milliseconds timeout) {
        Lowest().expires_never();
        timedOut_ = false;
        deadlineAt_ = Clock::now() + timeout;
        if (!timerSet_ || deadlineAt_ < timerAt_) SetTimer();
    }

    // Ends the current deadline; true when it cut off the operation.
    bool EndDeadline(beast::error_code ec) {
        deadlineAt_ = kNoDeadline;
        return timedOut_ && ec == net::error::operation_aborted;
    }

    void SetTimer() {
        timerSet_ = true;
        timerAt_ = deadlineAt_;
        // Setting it anew cancels the wait before, whose handler then returns.
        deadlineTimer_.expires_at(timerAt_);
        // The timer does not keep the connection: its end destroys the timer.
        deadlineTimer_.async_wait([weak = this->weak_from_this()](beast::error_code ec) {
            const auto self = weak.lock();
            if (!ec && self) self->OnTimer();
        });
    }

    void OnTimer() {
        timerSet_ = false;
        if (deadlineAt_ == kNoDeadline) return;  // set again by the next deadline
        if (Clock::now() < deadlineAt_) return SetTimer();
        deadlineAt_ = kNoDeadline;
        timedOut_ = true;
        beast::error_code ignored;
        Lowest().socket().cancel(ignored);
    }

    // Between requests the connection may idle up to the idle timeout; the
    // header timeout starts with its first byte. Over TLS the stream may hold
    // decrypted bytes that the socket no longer shows, so the next header is
    // read at once, within the idle timeout.
    void WaitForRequest() {
        if (kTls) return ReadHeader(requests_ == 0 ? server_->options.headerTimeout : server_->options.idleTimeout);
        if (buffer_.size() > 0) return ReadHeader(server_->options.headerTimeout);
        StartDeadline(requests_ == 0 ? server_->options.headerTimeout : server_->options.idleTimeout);
        Lowest().socket().async_wait(tcp::socket::wait_read,
                                     beast::bind_front_handler(&Session::OnReadable, this->shared_from_this()));
    }

    void OnReadable(beast::error_code ec) {
        // The wait may end without a byte to read (seen on a kept-alive
        // connection under many others): the wait goes on within the same
        // deadline, so that an idle connection is not held to the header
        // timeout.
        if (!ec && !server_->stopping && !ByteOrEnd())
            return Lowest().socket().async_wait(tcp::socket::wait_read,
                                                beast::bind_front_handler(&Session::OnReadable, this->shared_from_this()));
        EndDeadline(ec);
        if (ec || server_->stopping) return Close();
        ReadHeader(server_->options.headerTimeout);
    }

    // True when a byte waits on the socket, or its end or an error, which
    // the next read reports.
    bool ByteOrEnd() {
        auto& socket = Lowest().socket();
        beast::error_code ec;
        if (socket.available(ec) > 0 || ec) return true;
        char byte;
        socket.non_blocking(true, ec);
        if (!ec) socket.receive(net::buffer(&byte, 1), tcp::socket::message_peek, ec);
        return ec != net::error::would_block && ec != net::error::try_again;
    }

    void ReadHeader(std::chrono::milliseconds timeout) {
        parser_.emplace();
        parser_->header_limit(static_cast<std::uint32_t>(server_->options.headerBytes));
        parser_->body_limit(boost::none);  // checked below, from Content-Length
        StartDeadline(timeout);
        ReadStep(&Session::OnHeader);
    }

    // Reads into the parser until the header (OnHeader) or the whole message
    // (OnBody) is in, a read at a time: a deadline that passes while a read's
    // completion waits to run is seen before the next read, where a composed
    // read of the library would go on reading (for ever, from a client that
    // sends a byte a second).
    void ReadStep(void (Session::*done)(beast::error_code, std::size_t)) {
        const bool header = done == &Session::OnHeader;
        beast::error_code ec;
        while (buffer_.size() > 0 && !(header ? parser_->is_header_done() : parser_->is_done())) {
            const std::size_t used = parser_->put(buffer_.data(), ec);
            buffer_.consume(used);
            if (ec == http::error::need_more) {
                ec = {};
                break;
            }
            if (ec) return (this->*done)(ec, 0);
            if (used == 0) break;
        }
        if (header ? parser_->is_header_done() : parser_->is_done()) return (this->*done)(ec, 0);
        if (timedOut_) return (this->*done)(net::error::operation_aborted, 0);
        stream_.async_read_some(buffer_.prepare(kReadBuffer),
                                [self = this->shared_from_this(), done](beast::error_code ec, std::size_t bytes) {
                                    self->buffer_.commit(bytes);
                                    if (ec == net::error::eof) {
                                        if (self->parser_->got_some())
                                            self->parser_->put_eof(ec);
                                        else
                                            ec = http::error::end_of_stream;
                                    }
                                    if (ec) return ((*self).*done)(ec, 0);
                                    self->ReadStep(done);
                                });
    }

    void OnHeader(beast::error_code ec, std::size_t) {
        started_ = Clock::now();
        const bool late = EndDeadline(ec);
        if (ec == http::error::end_of_stream || ec == net::error::eof || ec == net::ssl::error::stream_truncated)
            return Close();
        if (late) {
            // The parser takes nothing before the header is whole: bytes of a
            // header that never ended wait in the buffer.
            if (!parser_->got_some() && buffer_.size() == 0) return Close();  // an idle connection
            return Refuse(Refusal(408, "header_timeout"));
        }
        if (ec == http::error::header_limit) return Refuse(Refusal(431, "header_too_large"));
        if (ec == net::error::operation_aborted || ec == net::error::connection_reset) return Close();
        if (ec) return Refuse(Refusal(400, "bad_request"));

        auto& header = parser_->get();
        request_.method = std::string(header.method_string());
        request_.target = std::string(header.target());
        request_.contentType = std::string(header[http::field::content_type]);
        request_.clientAddress = client_;
        request_.cookie = std::string(header[http::field::cookie]);
        keepAlive_ = header.keep_alive();
        switch (FramingOf(header)) {
            case Framing::Faulty: return Refuse(Refusal(400, "bad_framing"));
            case Framing::UnknownCoding: return Refuse(Refusal(501, "unknown_transfer_coding"));
            case Framing::Fine: break;
        }

        const auto length = parser_->content_length();
        if (length && *length > server_->options.bodyBytes) return Refuse(Refusal(413, "body_too_large"));
        if (parser_->is_done()) return Dispatch();

        parser_->body_limit(server_->options.bodyBytes);
        if (beast::iequals(header[http::field::expect], "100-continue")) {
            static const std::string kContinue = "HTTP/1.1 100 Continue\r\n\r\n";
            Lowest().expires_after(server_->options.bodyTimeout);
            net::async_write(stream_, net::buffer(kContinue),
                             [self = this->shared_from_this()](beast::error_code ec, std::size_t) {
                                 if (ec) return self->Close();
                                 self->ReadBody();
                             });
            return;
        }
        ReadBody();
    }

    void ReadBody() {
        StartDeadline(server_->options.bodyTimeout);
        ReadStep(&Session::OnBody);
    }

    void OnBody(beast::error_code ec, std::size_t) {
        if (EndDeadline(ec)) return Refuse(Refusal(408, "body_timeout"));
        if (ec == http::error::body_limit) return Refuse(Refusal(413, "body_too_large"));
        if (ec == net::error::operation_aborted || ec == net::error::eof || ec == http::error::end_of_stream ||
            ec == net::error::connection_reset || ec == http::error::partial_message)
            return Close();
        if (ec) return Refuse(Refusal(400, "bad_request"));
        Dispatch();
    }

    // The quick handler first, here on the connection's thread; else the
    // route runs on the worker pool (a post on the posters' when they are
    // apart) and its answer is written back on the connection's thread.
    void Dispatch() {
        request_.body = parser_->release().body();
        Lowest().expires_never();
        if (server_->options.quickHandler) {
            std::optional<HttpResponse> quick;
            try {
                quick = server_->options.quickHandler(request_);
            } catch (...) {
                quick.reset();  // the pool's handler answers
            }
            if (quick) return Write(std::move(*quick), false);
        }
        auto self = this->shared_from_this();
        const bool post = request_.method == "POST";
        net::thread_pool& pool = server_->posters && post ? *server_->posters : server_->workers;
        if (post && server_->options.postHandler) {
            server_->Awaiting();
            net::post(pool, [self] {
                if (self->server_->posters) self->server_->OnPostThread();
                auto answer = std::make_shared<Answer>(self);
                try {
                    self->server_->options.postHandler(self->request_,
                                                       [answer](HttpResponse response) { answer->Give(std::move(response)); });
                } catch (...) {
                    answer->Give(RouteFailed());
                }
            });
            return;
        }
        net::post(pool, [self, post] {
            if (post && self->server_->posters) self->server_->OnPostThread();
            HttpResponse response;
            try {
                response = self->server_->handler(self->request_);
            } catch (...) {
                response = RouteFailed();
            }
            net::post(self->stream_.get_executor(),
                      [self, response = std::move(response)]() mutable { self->Write(std::move(response), false); });
        });
    }

    // The answer of a request given to the asynchronous handler: written on
    // the connection's thread once given, or 500 when the last responder
    // goes without one.
    struct Answer {
        explicit Answer(std::shared_ptr<Session> s) : session(std::move(s)) {}
        ~Answer() {
            if (!given) Give(RouteFailed());
        }
        void Give(HttpResponse response) {
            if (given.exchange(true)) return;
            // The session goes with the write: the server may be gone once
            // it is told of the answer.
            std::shared_ptr<Session> s = std::move(session);
            HttpServer::State* server = s->server_;
            auto executor = s->stream_.get_executor();
            net::post(executor, [s = std::move(s), response = std::move(response)]() mutable {
                s->Write(std::move(response), false);
            });
            server->Answered();
        }
        std::shared_ptr<Session> session;
        std::atomic<bool> given{false};
    };

    // A refused request: answered, then the connection is closed, since what
    // is left of the request is not read.
    void Refuse(HttpResponse response) {
        if (server_->refusal) {
            try {
                HttpResponse page = server_->refusal(response.status, response.note);
                page.status = response.status;
                page.route = response.route;
                page.note = response.note;
                response = std::move(page);
            } catch (...) {
                // the plain answer then
            }
        }
        Write(std::move(response), true);
    }

    void Write(HttpResponse response, bool close) {
        if (started_ == Clock::time_point{}) started_ = Clock::now();
        auto message = std::make_shared<http::response<http::string_body>>(
            static_cast<http::status>(response.status), 11);
        message->set(http::field::server, "hscore-server");
        message->set(http::field::content_type, response.contentType);
        // Each cookie is a header of its own; any other header once.
        for (const auto& [name, value] : response.headers) {
            if (beast::iequals(name, "Set-Cookie"))
                message->insert(name, value);
            else
                message->set(name, value);
        }
        message->body() = std::move(response.body);
        message->keep_alive(keepAlive_ && !close && !server_->stopping);
        message->prepare_payload();
        const bool keep = message->keep_alive();

        HttpExchangeRecord record;
        record.clientAddress = client_;
        record.method = request_.method.empty() ? "-" : request_.method;
        record.path = request_.target.empty() ? "-" : PathOf(request_.target);
        record.status = response.status;
        record.route = response.route;
        record.note = response.note;
        record.cause = response.cause;
        record.requestBytes = request_.body.size();
        record.responseBytes = message->body().size();

        if (close)
            Lowest().expires_after(std::chrono::milliseconds(2000));
        else
            StartDeadline(server_->options.bodyTimeout);
        http::async_write(stream_, *message,
                          [self = this->shared_from_this(), message, keep, close, record](beast::error_code ec,
                                                                                          std::size_t) mutable {
                              self->EndDeadline(ec);
                              record.seconds = Clock::now() - self->started_;
                              if (self->server_->observer) self->server_->observer(record);
                              if (ec) return self->Close();
                              if (close) return self->Linger();
                              if (!keep) return self->Close();
                              self->Next();
                          });
    }

    void Next() {
        ++requests_;
        request_ = HttpRequest{};
        started_ = {};
        parser_.reset();
        WaitForRequest();
    }

    // After a refusal the client may still be sending what was not read (a
    // body over the limit). Closing at once would reset the connection and
    // could destroy the answer before the client reads it, so the sending
    // side is shut and what still comes is read and dropped, for a bounded
    // time and number of bytes, before the connection is closed.
    void Linger() {
        if constexpr (kTls) {
            return Close();
        } else {
            beast::error_code ignored;
            Lowest().socket().shutdown(tcp::socket::shutdown_send, ignored);
            Lowest().expires_after(std::chrono::milliseconds(2000));
            drain_.reset(new char[kDrainBuffer]);
            Drain();
        }
    }

    void Drain() {
        Lowest().async_read_some(net::buffer(drain_.get(), kDrainBuffer), [self = this->shared_from_this()](beast::error_code ec,
                                                                                      std::size_t bytes) {
            self->drained_ += bytes;
            if (ec || self->drained_ > kMostDrained) return self->Close();
            self->Drain();
        });
    }

    void Close() {
        if constexpr (kTls) {
            if (!closing_) {
                closing_ = true;
                Lowest().expires_after(std::chrono::milliseconds(1000));
                stream_.async_shutdown([self = this->shared_from_this()](beast::error_code) {
                    beast::error_code ignored;
                    self->Lowest().socket().shutdown(tcp::socket::shutdown_both, ignored);
                    self->Lowest().close();
                });
                return;
            }
        }
        beast::error_code ignored;
        Lowest().socket().shutdown(tcp::socket::shutdown_both, ignored);
        Lowest().close();
    }

    HttpServer::State* server_;
    Stream stream_;
    std::string client_;
    beast::flat_buffer buffer_;
    std::optional<http::request_parser<http::string_body>> parser_;
    HttpRequest request_;
    bool keepAlive_ = true;
    bool closing_ = false;
    static constexpr std::size_t kMostDrained = 4 << 20;
    static constexpr std::size_t kDrainBuffer = 16384;
    static constexpr std::size_t kReadBuffer = 16384;
    std::unique_ptr<char[]> drain_;  // while lingering only
    static constexpr Clock::time_point kNoDeadline = Clock::time_point::max();
    net::steady_timer deadlineTimer_;         // of the deadlines (StartDeadline)
    Clock::time_point deadlineAt_ = kNoDeadline;  // the current deadline's end
    bool timerSet_ = false;                   // a wait of the timer is on
    Clock::time_point timerAt_{};             // when that wait ends
    bool timedOut_ = false;                   // the current deadline passed
    std::size_t drained_ = 0;
    std::size_t requests_ = 0;
    Clock::time_point started_{};
};

}  // namespace

void HttpServer::State::Accept() {
    net::io_context& io = *ios[nextIo++ % ios.size()];
    acceptor.async_accept(io, [self = this](beast::error_code ec, tcp::socket socket) {
        if (ec) {
            if (ec == net::error::operation_aborted || self->stopping) return;
            // E.g. out of descriptors: try again shortly, not in a busy loop.
            self->acceptRetry.expires_after(std::chrono::milliseconds(100));
            self->acceptRetry.async_wait([self](beast::error_code waited) {
                if (!waited && !self->stopping) self->Accept();
            });
            return;
        }
        if (self->connections.fetch_add(1) >= self->options.maxConnections) {
            self->connections.fetch_sub(1);
            beast::error_code ignored;
            socket.close(ignored);
            if (self->observer) {
                HttpExchangeRecord record;
                record.method = "-";
                record.path = "-";
                record.status = 503;
                record.route = "refused";
                record.note = "connection_cap";
                self->observer(record);
            }
            return self->Accept();
        }
        beast::error_code peerError;
        const auto peer = socket.remote_endpoint(peerError);
        std::string client = peerError ? "-" : peer.address().to_string();
        if (self->tls) {
            using TlsStream = beast::ssl_stream<beast::tcp_stream>;
            std::make_shared<Session<TlsStream>>(self, TlsStream(beast::tcp_stream(std::move(socket)), *self->tls),
                                                 std::move(client))
                ->Start();
        } else {
            std::make_shared<Session<beast::tcp_stream>>(self, beast::tcp_stream(std::move(socket)),
                                                         std::move(client))
                ->Start();
        }
        self->Accept();
    });
}

HttpServer::HttpServer(HttpServerOptions options, HttpHandler handler, HttpObserver observer,
                       HttpRefusalRenderer refusal)
    : state_(std::make_unique<State>(std::move(options), std::move(handler), std::move(observer),
                                     std::move(refusal))) {
    State& s = *state_;
    if (!s.options.tlsCertificate.empty()) {
        s.tls.emplace(ssl::context::tls_server);
        s.tls->set_options(ssl::context::default_workarounds | ssl::context::no_sslv2 | ssl::context::no_sslv3 |
                           ssl::context::no_tlsv1 | ssl::context::no_tlsv1_1);
        beast::error_code ec;
        s.tls->use_certificate_chain_file(s.options.tlsCertificate, ec);
        if (ec)
            throw HttpSetupError(HttpSetupError::Part::TlsCertificate, ec,
                                 s.options.tlsCertificate + " is not a PEM certificate chain: " + ec.message());
        s.tls->use_private_key_file(s.options.tlsKey, ssl::context::pem, ec);
        if (ec)
            throw HttpSetupError(HttpSetupError::Part::TlsKey, ec,
                                 s.options.tlsKey + " is not the PEM key of the certificate: " + ec.message());
    }
    beast::error_code ec;
    const auto address = net::ip::make_address(s.options.host, ec);
    if (ec) throw HttpSetupError(HttpSetupError::Part::Address, ec, s.options.host + " is not an IP address");
    const tcp::endpoint endpoint(address, s.options.port);
    s.acceptor.open(endpoint.protocol(), ec);
    if (!ec) s.acceptor.set_option(net::socket_base::reuse_address(true), ec);
    if (!ec) s.acceptor.bind(endpoint, ec);
    if (!ec) s.acceptor.listen(net::socket_base::max_listen_connections, ec);
    if (ec) {
        throw HttpSetupError(HttpSetupError::Part::Address, ec,
                             "cannot listen on " + s.options.host + ":" + std::to_string(s.options.port) + ": " +
                                 ec.message());
    }
}

HttpServer::~HttpServer() {
    Stop();
    state_->workers.join();  // no route runs when the sessions go
    if (state_->posters) state_->posters->join();
    // Nor waits for its answer.
    std::unique_lock<std::mutex> lock(state_->answersMutex);
    state_->answered.wait(lock, [this] { return state_->unanswered == 0; });
}

std::uint16_t HttpServer::Port() const { return state_->acceptor.local_endpoint().port(); }

void HttpServer::Run() {
    if (state_->options.stopOnSignals) {
        state_->signals.add(SIGINT);
        state_->signals.add(SIGTERM);
        state_->signals.async_wait([this](beast::error_code ec, int) {
            if (!ec) Stop();
        });
    }
    state_->Accept();
    std::vector<std::thread> threads;
    const auto run = [this](net::io_context& io) {
        if (state_->options.ioThreadStart) state_->options.ioThreadStart();
        io.run();
    };
    for (std::size_t i = 1; i < state_->ios.size(); ++i) threads.emplace_back(run, std::ref(*state_->ios[i]));
    run(*state_->ios.front());
    for (auto& thread : threads) thread.join();
}

void HttpServer::Stop() {
    if (state_->stopping.exchange(true)) return;
    net::post(*state_->ios.front(), [state = state_.get()] {
        beast::error_code ignored;
        state->acceptor.close(ignored);
        state->signals.cancel(ignored);
        state->acceptRetry.cancel();
        for (auto& io : state->ios) io->stop();
    });
}

}  // namespace hs::server
