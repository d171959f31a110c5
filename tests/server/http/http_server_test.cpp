// The HTTP server runs posts on a pool of their own: a post that waits (for
// its commit) leaves the pages served; and what can be answered without
// blocking is answered on the I/O thread. A body is taken up to its limit.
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

// One request on a connection of its own; the status and body of the answer.
std::string Fetch(std::uint16_t port, http::verb method, const std::string& target) {
    boost::asio::io_context io;
    tcp::socket socket(io);
    socket.connect(tcp::endpoint(boost::asio::ip::make_address("127.0.0.1"), port));
    http::request<http::string_body> request(method, target, 11);
    request.set(http::field::host, "127.0.0.1");
    request.prepare_payload();
    http::write(socket, request);
    beast::flat_buffer buffer;
    http::response<http::string_body> response;
    http::read(socket, buffer, response);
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

// One request of the bytes given on a connection of its own; the status of
// the answer, and its body when the route answered.
std::string Exchange(std::uint16_t port, const std::string& bytes) {
    boost::asio::io_context io;
    tcp::socket socket(io);
    socket.connect(tcp::endpoint(boost::asio::ip::make_address("127.0.0.1"), port));
    boost::asio::write(socket, boost::asio::buffer(bytes));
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

}  // namespace
}  // namespace hs::server
