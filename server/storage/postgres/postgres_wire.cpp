/*
 * Opens a libpq connection under a timeout in whole seconds, then polls a sent statement's socket
 * until a result can be taken, the connection fails or the deadline passes.
 */
#include "server/storage/postgres/postgres_wire.h"

#include <poll.h>

#include <algorithm>
#include <cerrno>

namespace hs::server {

PGconn* ConnectWithin(const std::string& url, std::int64_t timeoutMs) {
    // Rounded up, then raised to the minimum: 2500 ms gives 3, 500 ms gives 2.
    const std::string seconds = std::to_string(std::max<std::int64_t>(2, (timeoutMs + 999) / 1000));
    const char* keywords[] = {"connect_timeout", "dbname", nullptr};
    const char* values[] = {seconds.c_str(), url.c_str(), nullptr};
    return PQconnectdbParams(keywords, values, 1);
}

AnswerWait AwaitAnswer(PGconn* conn, std::chrono::steady_clock::time_point deadline) {
    for (;;) {
        const int unsent = PQflush(conn);
        if (unsent < 0 || !PQconsumeInput(conn)) return AnswerWait::Broken;
        if (!PQisBusy(conn)) return AnswerWait::Ready;
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                              deadline - std::chrono::steady_clock::now()).count();
        if (left <= 0) return AnswerWait::TimedOut;
        // POLLOUT is asked for only while output is unsent; an idle socket is nearly always
        // writable, so poll would return at once and the loop would spin.
        pollfd socket{PQsocket(conn), static_cast<short>(POLLIN | (unsent ? POLLOUT : 0)), 0};
        if (socket.fd < 0) return AnswerWait::Broken;
        // The cap keeps the cast within int; a longer wait goes round the loop again, as an
        // interrupted one does.
        if (poll(&socket, 1, static_cast<int>(std::min<long long>(left, 60000))) < 0 && errno != EINTR) {
            return AnswerWait::Broken;
        }
    }
}

}  // namespace hs::server
