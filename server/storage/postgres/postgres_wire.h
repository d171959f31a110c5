// The two waits on libpq's connection that every PostgreSQL connection of the
// store shares: connecting within the store's timeout, and waiting for the
// server's answer without blocking past a deadline.
#pragma once

#include <libpq-fe.h>

#include <chrono>
#include <cstdint>
#include <string>

namespace hs::server {

// Connects to `url` (a URL or key=value text), with libpq's connect timeout
// made from `timeoutMs` (whole seconds, at least 2; a connect_timeout in the
// URL comes later and wins). The caller checks PQstatus and PQfinishes.
PGconn* ConnectWithin(const std::string& url, std::int64_t timeoutMs);

enum class AnswerWait {
    Ready,     // PQgetResult will not block
    Broken,    // the connection failed; its error shows in the result
    TimedOut,  // nothing came before the deadline
};

// Flushes what is unsent and waits until the next result of the statement
// sent can be taken without blocking.
AnswerWait AwaitAnswer(PGconn* conn, std::chrono::steady_clock::time_point deadline);

}  // namespace hs::server
