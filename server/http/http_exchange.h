// One request as the server's routes see it, and their answer.
#pragma once

#include <chrono>
#include <string>
#include <utility>
#include <vector>

namespace hs::server {

struct HttpRequest {
    std::string method;         // "GET", "POST", ...
    std::string target;         // path and query as sent
    std::string contentType;
    std::string body;           // read whole, within the body limit
    std::string clientAddress;  // the peer's IP address
    std::string cookie;         // the Cookie header, as sent
};

struct HttpResponse {
    unsigned status = 200;
    std::string contentType = "text/html; charset=utf-8";
    std::string body;
    std::vector<std::pair<std::string, std::string>> headers;  // extra ones
    // The route that answered, for logs and metrics ("post", "list", ...).
    std::string route = "unknown";
    // A short word for the log line (an error kind, a verdict summary);
    // never packet contents.
    std::string note;
    // The cause of a failure in the server's own or the database engine's
    // words, for the log line (e.g. of a database_error); never packet
    // contents nor a password.
    std::string cause;
};

// What the log line and the metrics of one finished exchange are made of.
struct HttpExchangeRecord {
    std::string clientAddress;
    std::string method;
    std::string path;  // without the query
    unsigned status = 0;
    std::string route;
    std::string note;
    std::string cause;  // see HttpResponse::cause
    std::size_t requestBytes = 0;   // body bytes read
    std::size_t responseBytes = 0;  // body bytes answered
    std::chrono::duration<double> seconds{0};
};

}  // namespace hs::server
