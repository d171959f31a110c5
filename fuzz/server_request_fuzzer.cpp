// Fuzz target of the score server's routes: ScoreService::Handle, as the
// HTTP server calls it for every request, over a SQLite store in a scratch
// folder (below /dev/shm when there is one, so that the durable commits
// stay cheap).
//
// The first byte: bits 0-1 the method (GET, POST, POST, PUT), bit 2 a form
// content type, bit 3 "sign": the body is a report that the target
// compresses, encodes, signs with the server's salt and posts as Data2, so
// that posts reach the reader, the weighing, the store and the answer page.
// Then the target (path and query) up to the first newline, then the body.
//
// Every answer has a status from 200 to 599 and a body; no HTML answer holds
// a "<script" that a report or a request brought in; a post answered 200 is
// the answer page.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>

#include <openssl/evp.h>
#include <unistd.h>
#include <zlib.h>

#include "server/app/score_service.h"
#include "server/app/server_metrics.h"
#include "server/config/server_config.h"
#include "server/storage/score_store.h"

using namespace hs;

namespace {

constexpr const char* kSalt = "Fuzz-Salt1";

const char* const kConfig = R"(
salt = "Fuzz-Salt1"
player_secret = "the fuzzer's own secret"
[limits]
posts_per_minute_per_uid = 1000000
posts_per_minute_per_address = 1000000
[[games]]
name = "Star Miner"
list_path = "/highscores/star-miner"
post_path = "/highscores/star-miner/post"
modes = ["Easy", "Normal", "Hard"]
)";

void Check(bool condition, const char* what) {
    if (condition) return;
    std::fprintf(stderr, "server_request fuzzer: %s\n", what);
    std::abort();
}

struct Server {
    std::filesystem::path folder;
    server::ServerConfig config;
    std::unique_ptr<server::ScoreStore> store;
    server::ServerMetrics metrics;
    std::unique_ptr<server::ScoreService> service;

    Server() {
        const std::filesystem::path base = std::filesystem::exists("/dev/shm") ? "/dev/shm"
                                                                               : std::filesystem::temp_directory_path();
        folder = base / ("hscore-fuzz-server-" + std::to_string(getpid()));
        std::filesystem::remove_all(folder);
        std::filesystem::create_directories(folder);
        config = server::ParseServerConfig(kConfig, (folder / "server.toml").string(), nullptr);
        store = server::OpenScoreStore("", folder.string());
        service = std::make_unique<server::ScoreService>(config, *store, metrics, [] { return std::int64_t{1798711953}; });
    }

    ~Server() {
        service.reset();
        store.reset();
        std::error_code ignored;
        std::filesystem::remove_all(folder, ignored);
    }

    static Server& Instance() {
        static Server server;
        return server;
    }
};

std::string Hex(const unsigned char* bytes, std::size_t size) {
    static const char kDigits[] = "0123456789ABCDEF";
    std::string text;
    for (std::size_t i = 0; i < size; ++i) {
        text += kDigits[bytes[i] >> 4];
        text += kDigits[bytes[i] & 15];
    }
    return text;
}

// The packet of a report, as the library builds it, as a form field.
std::string SignedForm(std::string_view report) {
    uLongf compressedSize = compressBound(static_cast<uLong>(report.size()));
    std::string compressed(compressedSize, '\0');
    if (compress(reinterpret_cast<Bytef*>(&compressed[0]), &compressedSize,
                 reinterpret_cast<const Bytef*>(report.data()), static_cast<uLong>(report.size())) != Z_OK)
        return "Data2=";
    compressed.resize(compressedSize);
    std::string base64(4 * ((compressed.size() + 2) / 3) + 1, '\0');
    const int length = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(&base64[0]),
                                       reinterpret_cast<const unsigned char*>(compressed.data()),
                                       static_cast<int>(compressed.size()));
    base64.resize(static_cast<std::size_t>(length));
    const std::string signedText = std::string(kSalt) + base64;
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int digestSize = 0;
    EVP_Digest(signedText.data(), signedText.size(), digest, &digestSize, EVP_md5(), nullptr);
    std::string form = "Data2=" + Hex(digest, digestSize);
    for (char c : base64) {
        if (c == '+') form += "%2B";
        else if (c == '/') form += "%2F";
        else if (c == '=') form += "%3D";
        else form += c;
    }
    return form;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 1) return 0;
    Server& server = Server::Instance();
    const std::uint8_t mode = data[0];
    const std::string_view rest(reinterpret_cast<const char*>(data + 1), size - 1);
    const std::size_t newline = rest.find('\n');
    static const char* const kMethods[] = {"GET", "POST", "POST", "PUT"};

    server::HttpRequest request;
    request.method = kMethods[mode & 3];
    request.target = std::string(rest.substr(0, newline));
    request.contentType = (mode & 4) ? "application/x-www-form-urlencoded" : "text/plain";
    const std::string_view body = newline == std::string_view::npos ? std::string_view() : rest.substr(newline + 1);
    request.body = (mode & 8) ? SignedForm(body) : std::string(body);
    request.clientAddress = "127.0.0.1";

    const server::HttpResponse response = server.service->Handle(request);
    Check(response.status >= 200 && response.status <= 599, "a status out of range");
    Check(!response.body.empty(), "an answer without a body");
    if (response.contentType.rfind("text/html", 0) == 0)
        Check(response.body.find("<script") == std::string::npos, "a page with a script in it");
    if (request.method == "POST" && response.route == "post" && response.status == 200)
        Check(response.body.find("<h1>YOUR HIGHSCORE IS RECEIVED</h1>") != std::string::npos,
              "a post answered 200 without the answer page");
    return 0;
}
