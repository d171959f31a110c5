// One log line per request: UTC time, client, method, path (no query: the
// query and the body are never logged, so no packet and no salt can reach
// the log), status, route, body sizes, seconds and a short note.
#pragma once

#include <ctime>
#include <mutex>
#include <ostream>
#include <string>

#include "server/http/http_exchange.h"

namespace hs::server {

std::string FormatRequestLine(const HttpExchangeRecord& record, std::time_t nowUtc);

// Writes whole lines to one stream from many threads.
class RequestLog {
public:
    explicit RequestLog(std::ostream& out) : out_(out) {}
    void Write(const HttpExchangeRecord& record);
    void Message(const std::string& text);  // a line of the server's own

private:
    std::ostream& out_;
    std::mutex mutex_;
};

}  // namespace hs::server
