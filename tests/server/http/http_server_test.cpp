// The HTTP server runs posts on a pool of their own: a post that waits (for
// its commit) leaves the pages served.
#include <gtest/gtest.h>

#include <boost/asio/connect.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>

#include <chrono>
#include <condition_variable>
#include <future>
#include <mutex>
#include <thread>

#include "server/http/http_server.h"

namespace hs::server {
namespace {

namespace beast = boost::beast;
namespace http = beast::http;
using tcp = boost::asio::ip::tcp;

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
    HttpServerOptions options;
    options.port = 0;
    options.ioThreads = 1;
    options.workerThreads = 1;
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

}  // namespace
}  // namespace hs::server
