// The HTTP server runs posts on a pool of their own: a post that waits (for
// its commit) leaves the pages served, and one given to the asynchronous
// handler waits without a thread; and what can be answered without
// blocking is answered on the I/O thread. A body is taken up to its limit,
// and read only when its framing leaves no doubt where the next request
// starts.
#include <gtest/gtest.h>

#include <boost/asio/connect.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/write.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <future>
#include <memory>
#include <mutex>
#include <sstream>
#include <stdexcept>
#include <thread>
#include <vector>

#include "server/http/http_server.h"

namespace hs::server {
namespace {

namespace beast = boost::beast;
namespace http = beast::http;
using tcp = boost::asio::ip::tcp;

// A server on a free loopback port with one I/O thread and one worker.
HttpServerOptions OneThreadEach() {
    HttpServerOptions options;
    options.port = 0;
    options.ioThreads = 1;
    options.workerThreads = 1;
    return options;
}

// One request on the connection, and its answer.
http::response<http::string_body> Exchanged(tcp::socket& socket, http::verb method, const std::string& target) {
    http::request<http::string_body> request(method, target, 11);
    request.set(http::field::host, "127.0.0.1");
    request.prepare_payload();
    http::write(socket, request);
    beast::flat_buffer buffer;
    http::response<http::string_body> response;
    http::read(socket, buffer, response);
    return response;
}

tcp::socket Connected(boost::asio::io_context& io, std::uint16_t port) {
    tcp::socket socket(io);
    socket.connect(tcp::endpoint(boost::asio::ip::make_address("127.0.0.1"), port));
    return socket;
}

// One request on a connection of its own; the status and body of the answer.
std::string Fetch(std::uint16_t port, http::verb method, const std::string& target) {
    boost::asio::io_context io;
    tcp::socket socket = Connected(io, port);
    const auto response = Exchanged(socket, method, target);
    return std::to_string(response.result_int()) + " " + response.body();
}

TEST(HttpServer, APageIsServedWhilePostsWaitOnEveryPostThread) {
    std::mutex mutex;
    std::condition_variable changed;
    int waiting = 0;
    bool release = false;
    HttpServerOptions options = OneThreadEach();
    options.postThreads = 2;
    HttpServer server(
        options,
        [&](const HttpRequest& request) {
            HttpResponse response;
            response.body = request.method;
            if (request.method == "POST") {
                std::unique_lock<std::mutex> lock(mutex);
                ++waiting;
                changed.notify_all();
                changed.wait(lock, [&] { return release; });
            }
            return response;
        },
        nullptr);
    std::thread runner([&] { server.Run(); });
    auto releasePosts = [&] {
        std::lock_guard<std::mutex> lock(mutex);
        release = true;
        changed.notify_all();
    };

    std::vector<std::future<std::string>> posts;
    for (int i = 0; i < 3; ++i)  // one more than the post threads
        posts.push_back(std::async(std::launch::async, Fetch, server.Port(), http::verb::post, "/post"));
    {
        std::unique_lock<std::mutex> lock(mutex);
        EXPECT_TRUE(changed.wait_for(lock, std::chrono::seconds(30), [&] { return waiting == 2; }));
    }
    auto page = std::async(std::launch::async, Fetch, server.Port(), http::verb::get, "/page");
    const bool served = page.wait_for(std::chrono::seconds(30)) == std::future_status::ready;
    EXPECT_TRUE(served) << "the page waited behind the posts";
    {
        std::lock_guard<std::mutex> lock(mutex);
        EXPECT_EQ(waiting, 2);  // the page came while every post thread still waited
    }
    releasePosts();
    EXPECT_EQ(page.get(), "200 GET");
    for (auto& post : posts) EXPECT_EQ(post.get(), "200 POST");
    server.Stop();
    runner.join();
}

// A post given to the asynchronous handler holds no thread while it waits
// for its answer: with one post thread, more posts wait at once than there
// are threads, and each gets the answer given later from another thread
// (the first one given counts); a responder dropped without an answer, and
// a handler that throws before it answers, answer 500. The server's end
// waits for the answers still to come.
TEST(HttpServer, PostsWaitForTheirAnswersWithoutAThreadEach) {
    std::mutex mutex;
    std::condition_variable changed;
    std::vector<std::pair<std::string, HttpResponder>> held;
    HttpServerOptions options = OneThreadEach();
    options.postThreads = 1;
    options.postHandler = [&](const HttpRequest& request, HttpResponder respond) {
        if (request.target == "/throws") throw std::runtime_error("no answer");
        if (request.target == "/dropped") return;
        std::lock_guard<std::mutex> lock(mutex);
        held.emplace_back(request.target, std::move(respond));
        changed.notify_all();
    };
    auto server = std::make_unique<HttpServer>(
        options,
        [](const HttpRequest& request) {
            HttpResponse response;
            response.body = "pool " + request.method;
            return response;
        },
        nullptr);
    const std::uint16_t port = server->Port();
    std::thread runner([&] { server->Run(); });
    auto heldPosts = [&](std::size_t count) {
        std::unique_lock<std::mutex> lock(mutex);
        return changed.wait_for(lock, std::chrono::seconds(30), [&] { return held.size() == count; });
    };

    std::vector<std::future<std::string>> posts;
    for (int i = 0; i < 3; ++i)
        posts.push_back(std::async(std::launch::async, Fetch, port, http::verb::post, "/post/" + std::to_string(i)));
    ASSERT_TRUE(heldPosts(3)) << "a waiting post held the one post thread";
    EXPECT_EQ(Fetch(port, http::verb::get, "/page"), "200 pool GET");
    EXPECT_EQ(Fetch(port, http::verb::post, "/throws").substr(0, 4), "500 ");
    EXPECT_EQ(Fetch(port, http::verb::post, "/dropped").substr(0, 4), "500 ");
    std::thread([&] {
        for (auto& [target, respond] : held) {
            HttpResponse answer, again;
            answer.body = "answer " + target;
            again.body = "twice";
            respond(answer);
            respond(again);
        }
    }).join();
    for (int i = 0; i < 3; ++i) EXPECT_EQ(posts[i].get(), "200 answer /post/" + std::to_string(i));

    auto last = std::async(std::launch::async, Fetch, port, http::verb::post, "/last");
    ASSERT_TRUE(heldPosts(4));
    server->Stop();
    runner.join();
    auto ended = std::async(std::launch::async, [&] { server.reset(); });
    EXPECT_EQ(ended.wait_for(std::chrono::milliseconds(200)), std::future_status::timeout)
        << "the server ended before its last post was answered";
    held.back().second(HttpResponse{});
    ended.get();
    EXPECT_ANY_THROW(last.get());  // the server stopped before it could write the answer
}

// The connections are dealt out among the I/O threads, each of which
// serves its own alone: with three I/O threads, six kept-alive connections
// are answered by all three, each connection by one of them, a post's
// answer given from a thread of the handler's; one held on its I/O thread
// holds none of the other threads' connections. A stop ends every thread,
// those whose connections idle too, and closes the connections left open.
TEST(HttpServer, ConnectionsAreDealtOutAmongTheIoThreadsAndAStopEndsThemAll) {
    std::mutex mutex;
    std::condition_variable changed;
    bool release = false;
    std::string heldThread;  // the I/O thread that a request holds
    const auto threadName = [] {
        std::ostringstream name;
        name << std::this_thread::get_id();
        return name.str();
    };
    HttpServerOptions options = OneThreadEach();
    options.ioThreads = 3;
    options.postThreads = 1;
    options.quickHandler = [&](const HttpRequest& request) -> std::optional<HttpResponse> {
        if (request.method != "GET") return std::nullopt;
        if (request.target == "/hold") {
            std::unique_lock<std::mutex> lock(mutex);
            heldThread = threadName();
            changed.notify_all();
            changed.wait(lock, [&] { return release; });
        }
        HttpResponse response;
        response.body = threadName();
        return response;
    };
    options.postHandler = [&](const HttpRequest&, HttpResponder respond) {
        // The answer comes from the thread that learns it (a commit's), not
        // the connection's.
        std::thread([respond] {
            HttpResponse response;
            response.body = "posted";
            respond(response);
        }).detach();
    };
    auto server = std::make_unique<HttpServer>(options, [](const HttpRequest&) { return HttpResponse{}; }, nullptr);
    const std::uint16_t port = server->Port();
    std::thread runner([&] { server->Run(); });

    boost::asio::io_context io;
    // Each connection asks its thread's name twice around a post.
    std::vector<tcp::socket> connections;
    std::vector<std::string> threadOf;
    for (int i = 0; i < 6; ++i) {
        connections.push_back(Connected(io, port));
        const std::string first = Exchanged(connections.back(), http::verb::get, "/thread").body();
        EXPECT_EQ(Exchanged(connections.back(), http::verb::post, "/post").body(), "posted");
        EXPECT_EQ(Exchanged(connections.back(), http::verb::get, "/thread").body(), first)
            << "connection " << i << " moved to another thread";
        threadOf.push_back(first);
    }
    std::vector<std::string> threads = threadOf;
    std::sort(threads.begin(), threads.end());
    threads.erase(std::unique(threads.begin(), threads.end()), threads.end());
    EXPECT_EQ(threads.size(), 3u) << "the connections were not dealt out among every I/O thread";

    // An I/O thread held by a request: the connections of the others are
    // still answered.
    auto held = std::async(std::launch::async, Fetch, port, http::verb::get, "/hold");
    {
        std::unique_lock<std::mutex> lock(mutex);
        ASSERT_TRUE(changed.wait_for(lock, std::chrono::seconds(30), [&] { return !heldThread.empty(); }));
    }
    for (std::size_t i = 0; i < connections.size(); ++i) {
        if (threadOf[i] != heldThread) {
            EXPECT_EQ(Exchanged(connections[i], http::verb::get, "/thread").body(), threadOf[i]);
        }
    }
    {
        std::lock_guard<std::mutex> lock(mutex);
        release = true;
        changed.notify_all();
    }
    EXPECT_EQ(held.get(), "200 " + heldThread);

    server->Stop();
    runner.join();
    server.reset();
    for (auto& socket : connections) {
        char byte;
        beast::error_code ec;
        socket.read_some(boost::asio::buffer(&byte, 1), ec);
        EXPECT_EQ(ec, boost::asio::error::eof) << "a connection stayed open after the stop";
    }
}

// Requests on one kept-alive connection; the status and body of each answer.
std::vector<std::string> FetchKeptAlive(std::uint16_t port, const std::vector<std::string>& targets) {
    boost::asio::io_context io;
    tcp::socket socket(io);
    socket.connect(tcp::endpoint(boost::asio::ip::make_address("127.0.0.1"), port));
    beast::flat_buffer buffer;
    std::vector<std::string> answers;
    for (const std::string& target : targets) {
        http::request<http::string_body> request(http::verb::get, target, 11);
        request.set(http::field::host, "127.0.0.1");
        http::write(socket, request);
        http::response<http::string_body> response;
        http::read(socket, buffer, response);
        answers.push_back(std::to_string(response.result_int()) + " " + response.body() +
                          (response.keep_alive() ? "" : " closed"));
    }
    return answers;
}

// The quick handler answers on the I/O thread, so while the one worker
// waits; what it leaves (none, or an exception) goes to the pool. Its
// answers are kept alive, logged and counted as the pool's.
TEST(HttpServer, QuickAnswersComeFromTheIoThreadAndTheRestFromThePool) {
    std::mutex mutex;
    std::condition_variable changed;
    bool waiting = false, release = false;
    std::vector<HttpExchangeRecord> records;
    HttpServerOptions options = OneThreadEach();
    options.quickHandler = [](const HttpRequest& request) -> std::optional<HttpResponse> {
        if (request.target == "/throws") throw std::runtime_error("no quick answer");
        if (request.target.rfind("/quick", 0) != 0) return std::nullopt;
        HttpResponse response;
        response.status = 201;
        response.body = "quick " + request.target;
        response.route = "quick";
        return response;
    };
    HttpServer server(
        options,
        [&](const HttpRequest& request) {
            if (request.target == "/slow") {
                std::unique_lock<std::mutex> lock(mutex);
                waiting = true;
                changed.notify_all();
                changed.wait(lock, [&] { return release; });
            }
            HttpResponse response;
            response.body = "pool " + request.target;
            response.route = "pool";
            return response;
        },
        [&](const HttpExchangeRecord& record) {
            std::lock_guard<std::mutex> lock(mutex);
            records.push_back(record);
            changed.notify_all();
        });
    std::thread runner([&] { server.Run(); });

    auto slow = std::async(std::launch::async, Fetch, server.Port(), http::verb::get, "/slow");
    {
        std::unique_lock<std::mutex> lock(mutex);
        ASSERT_TRUE(changed.wait_for(lock, std::chrono::seconds(30), [&] { return waiting; }));
    }
    auto quick = std::async(std::launch::async, FetchKeptAlive, server.Port(),
                            std::vector<std::string>{"/quick?a=1", "/quick/2"});
    ASSERT_EQ(quick.wait_for(std::chrono::seconds(30)), std::future_status::ready)
        << "the quick answers waited for the worker";
    EXPECT_EQ(quick.get(), (std::vector<std::string>{"201 quick /quick?a=1", "201 quick /quick/2"}));
    {
        std::lock_guard<std::mutex> lock(mutex);
        release = true;
        changed.notify_all();
    }
    EXPECT_EQ(slow.get(), "200 pool /slow");
    EXPECT_EQ(FetchKeptAlive(server.Port(), {"/other", "/throws", "/quick"}),
              (std::vector<std::string>{"200 pool /other", "200 pool /throws", "201 quick /quick"}));
    {
        std::unique_lock<std::mutex> lock(mutex);
        ASSERT_TRUE(changed.wait_for(lock, std::chrono::seconds(30), [&] { return records.size() == 6; }));
        std::vector<std::string> seen;
        for (const HttpExchangeRecord& r : records) {
            seen.push_back(r.method + " " + r.path + " " + std::to_string(r.status) + " " + r.route + " " +
                           std::to_string(r.responseBytes) + (r.clientAddress == "127.0.0.1" ? "" : " no address") +
                           (r.seconds.count() > 0 ? "" : " no time"));
        }
        std::sort(seen.begin(), seen.end());
        EXPECT_EQ(seen, (std::vector<std::string>{"GET /other 200 pool 11", "GET /quick 201 quick 12",
                                                  "GET /quick 201 quick 16", "GET /quick/2 201 quick 14",
                                                  "GET /slow 200 pool 10", "GET /throws 200 pool 12"}));
    }
    server.Stop();
    runner.join();
}

// A connection of its own to the server on `port`, with `bytes` sent on it.
tcp::socket Sent(boost::asio::io_context& io, std::uint16_t port, const std::string& bytes) {
    tcp::socket socket(io);
    socket.connect(tcp::endpoint(boost::asio::ip::make_address("127.0.0.1"), port));
    boost::asio::write(socket, boost::asio::buffer(bytes));
    return socket;
}

// One request of the bytes given on a connection of its own; the status of
// the answer, and its body when the route answered.
std::string Exchange(std::uint16_t port, const std::string& bytes) {
    boost::asio::io_context io;
    tcp::socket socket = Sent(io, port, bytes);
    beast::flat_buffer buffer;
    http::response<http::string_body> response;
    http::read(socket, buffer, response);
    return std::to_string(response.result_int()) + (response.result_int() == 200 ? " " + response.body() : "");
}

// The body limit is the last byte allowed, told by the Content-Length or,
// chunked, by the bytes read.
TEST(HttpServer, ABodyOfTheLimitIsTakenAndOneByteMoreIsRefused) {
    HttpServerOptions options = OneThreadEach();
    options.bodyBytes = 64;
    HttpServer server(
        options,
        [](const HttpRequest& request) {
            HttpResponse response;
            response.body = std::to_string(request.body.size()) + " bytes";
            return response;
        },
        nullptr);
    std::thread runner([&] { server.Run(); });
    const std::string head = "POST /post HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n";
    auto sized = [&](std::size_t n) {
        return head + "Content-Length: " + std::to_string(n) + "\r\n\r\n" + std::string(n, 'a');
    };
    auto chunked = [&](std::size_t first, std::size_t second) {
        std::ostringstream chunks;
        chunks << std::hex << first << "\r\n" << std::string(first, 'a') << "\r\n"
               << second << "\r\n" << std::string(second, 'b') << "\r\n0\r\n\r\n";
        return head + "Transfer-Encoding: chunked\r\n\r\n" + chunks.str();
    };
    const struct {
        const char* name;
        std::string request;
        const char* answer;
    } cases[] = {
        {"Content-Length of the limit", sized(64), "200 64 bytes"},
        {"Content-Length one over", sized(65), "413"},
        {"chunked to the limit", chunked(40, 24), "200 64 bytes"},
        {"chunked one over", chunked(40, 25), "413"},
    };
    for (const auto& c : cases) EXPECT_EQ(Exchange(server.Port(), c.request), c.answer) << c.name;
    server.Stop();
    runner.join();
}

// Everything the server sends on one connection to `raw`, until it closes
// it (or 10 seconds pass).
std::string UntilClosed(std::uint16_t port, const std::string& raw) {
    boost::asio::io_context io;
    tcp::socket socket = Sent(io, port, raw);
    std::string answer;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    socket.non_blocking(true);
    char chunk[4096];
    while (std::chrono::steady_clock::now() < deadline) {
        beast::error_code ec;
        const std::size_t got = socket.read_some(boost::asio::buffer(chunk), ec);
        if (ec == boost::asio::error::would_block) {
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
            continue;
        }
        if (ec) break;  // closed
        answer.append(chunk, got);
    }
    return answer;
}

std::size_t Count(const std::string& text, const std::string& part) {
    std::size_t count = 0;
    for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++count;
    return count;
}

// RFC 9112, section 6.3: a Transfer-Encoding whose final coding is not
// exactly chunked, or one beside a Content-Length, or on HTTP/1.0, is
// refused (400) and the connection closed, so that no request hidden in
// the body (here GET /smuggled) is ever answered; chunked alone is read.
TEST(HttpServer, ABodyIsFramedByChunkedAloneOrByItsLength) {
    std::mutex mutex;
    std::vector<std::string> handled;
    HttpServer server(
        OneThreadEach(),
        [&](const HttpRequest& request) {
            std::lock_guard<std::mutex> lock(mutex);
            handled.push_back(request.method + " " + request.target + " " + request.body);
            HttpResponse response;
            response.body = "handled";
            return response;
        },
        nullptr);
    std::thread runner([&] { server.Run(); });

    const std::string smuggled = "GET /smuggled HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n";
    // A body of 5 by its length, or the chunks "hello" then the end; the
    // smuggled request follows either way.
    const std::string chunks = "5\r\nhello\r\n0\r\n\r\n";
    const auto post = [&](const std::string& version, const std::string& fields) {
        return "POST /post HTTP/" + version + "\r\nHost: x\r\n" + fields + "\r\n";
    };
    struct Case {
        const char* what;
        std::string raw;
        const char* status;  // of the one answer
        const char* handled;  // what the handler saw; empty: nothing
    };
    const Case cases[] = {
        {"chunked, identity with a length", post("1.1", "Transfer-Encoding: chunked, identity\r\nContent-Length: 5\r\n") +
             "hello" + smuggled, "400", ""},
        {"xchunked with a length", post("1.1", "Transfer-Encoding: xchunked\r\nContent-Length: 5\r\n") + "hello" + smuggled,
         "400", ""},
        {"identity alone", post("1.1", "Transfer-Encoding: identity\r\nContent-Length: 5\r\n") + "hello" + smuggled, "400",
         ""},
        {"chunked with a length", post("1.1", "Content-Length: 5\r\nTransfer-Encoding: chunked\r\n") + chunks + smuggled,
         "400", ""},
        {"chunked, then identity on a line of its own",
         post("1.1", "Transfer-Encoding: chunked\r\nTransfer-Encoding: identity\r\n") + chunks + smuggled, "400", ""},
        {"chunked twice", post("1.1", "Transfer-Encoding: chunked, chunked\r\n") + chunks + smuggled, "400", ""},
        {"chunked with a parameter", post("1.1", "Transfer-Encoding: chunked;q=1\r\n") + chunks + smuggled, "400", ""},
        {"an empty Transfer-Encoding", post("1.1", "Transfer-Encoding: \r\nContent-Length: 5\r\n") + "hello" + smuggled,
         "400", ""},
        {"chunked on HTTP/1.0", post("1.0", "Transfer-Encoding: chunked\r\n") + chunks + smuggled, "400", ""},
        {"gzip under the chunks", post("1.1", "Transfer-Encoding: gzip, chunked\r\n") + chunks + smuggled, "501", ""},
        // What is read: chunked alone (in any case, with empty list
        // elements), or a length; the next request is then answered.
        {"chunked", post("1.1", "Transfer-Encoding: chunked\r\n") + chunks + smuggled, "200", "POST /post hello"},
        {"Chunked among empty elements", post("1.1", "Transfer-Encoding: , Chunked ,\r\n") + chunks + smuggled, "200",
         "POST /post hello"},
        {"a length", post("1.1", "Content-Length: 5\r\n") + "hello" + smuggled, "200", "POST /post hello"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        {
            std::lock_guard<std::mutex> lock(mutex);
            handled.clear();
        }
        const std::string answer = UntilClosed(server.Port(), c.raw);
        EXPECT_EQ(answer.rfind(std::string("HTTP/1.1 ") + c.status + " ", 0), 0u) << answer.substr(0, 200);
        std::lock_guard<std::mutex> lock(mutex);
        if (*c.handled) {
            // Read whole, and the request after it answered too.
            EXPECT_EQ(handled, (std::vector<std::string>{c.handled, "GET /smuggled "}));
            EXPECT_EQ(Count(answer, "HTTP/1.1 200 "), 2u) << answer;
        } else {
            EXPECT_TRUE(handled.empty()) << handled.front();
            EXPECT_EQ(Count(answer, "HTTP/1.1 "), 1u) << "the request after the refused one was answered:\n" << answer;
            EXPECT_NE(answer.find("Connection: close"), std::string::npos) << answer;
        }
    }
    server.Stop();
    runner.join();
}

}  // namespace
}  // namespace hs::server
