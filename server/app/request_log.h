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

// Writes whole lines to one stream from many threads. One thread at a time
// writes, outside the lock, and takes with each write (one system call) the
// lines that the others added meanwhile: under load the threads neither wait
// for one another's writes nor make one each, and no line waits for more
// than the write before it.
class RequestLog {
public:
    explicit RequestLog(std::ostream& out) : out_(out) {}
    void Write(const HttpExchangeRecord& record);
    void Message(const std::string& text);  // a line of the server's own

private:
    void Append(std::string line);

    std::ostream& out_;
    std::mutex mutex_;
    std::string pending_;  // lines not yet written
    bool writing_ = false;  // a thread writes
};

}  // namespace hs::server
