#include "server/storage/postgres/postgres_board_watch.h"

#include <libpq-fe.h>
#include <poll.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <thread>

namespace hs::server {

namespace {

class Notifications final : public BoardWatch {
public:
    Notifications(std::string url, std::int64_t timeoutMs) : url_(std::move(url)), timeoutMs_(timeoutMs) {
        // Listening before the boards are first loaded: a commit in between
        // is announced (again) rather than missed.
        Listen();
    }
    ~Notifications() override { PQfinish(conn_); }

    BoardChanges Next(int waitMs) override {
        BoardChanges changes;
        if (!conn_ && !Listen()) {
            std::this_thread::sleep_for(std::chrono::milliseconds(waitMs));
            changes.lost = true;
            return changes;
        }
        if (fresh_) {
            // Listening anew: what was committed before is unknown.
            fresh_ = false;
            changes.lost = true;
        }
        pollfd socket{PQsocket(conn_), POLLIN, 0};
        if (socket.fd < 0 || (poll(&socket, 1, waitMs) < 0 && errno != EINTR) || !PQconsumeInput(conn_) ||
            PQstatus(conn_) != CONNECTION_OK) {
            Drop();
            changes.lost = true;
            return changes;
        }
        while (PGnotify* notice = PQnotifies(conn_)) {
            Take(notice->extra ? notice->extra : "", changes);
            PQfreemem(notice);
        }
        return changes;
    }

private:
    bool Listen() {
        const std::string seconds = std::to_string(std::max<std::int64_t>(2, (timeoutMs_ + 999) / 1000));
        const char* keywords[] = {"connect_timeout", "dbname", nullptr};
        const char* values[] = {seconds.c_str(), url_.c_str(), nullptr};
        conn_ = PQconnectdbParams(keywords, values, 1);
        if (PQstatus(conn_) == CONNECTION_OK) {
            PGresult* result = PQexec(conn_, (std::string("LISTEN ") + kBoardChannel).c_str());
            const bool listening = PQresultStatus(result) == PGRES_COMMAND_OK;
            PQclear(result);
            if (listening) {
                fresh_ = true;
                return true;
            }
        }
        Drop();
        return false;
    }

    void Drop() {
        PQfinish(conn_);
        conn_ = nullptr;
    }

    static void Take(const std::string& payload, BoardChanges& changes) {
        if (payload.empty()) return;
        const std::string rest = payload.substr(1);
        if (payload[0] == 'u') {
            changes.uids.push_back(rest);
            return;
        }
        if (payload[0] != 'p') return;
        std::size_t at = 0;
        while (at < rest.size()) {
            std::size_t end = rest.find(',', at);
            if (end == std::string::npos) end = rest.size();
            try {
                changes.packets.push_back(std::stoll(rest.substr(at, end - at)));
            } catch (const std::exception&) {
                changes.lost = true;  // not this server's notice: load anew to be sure
            }
            at = end + 1;
        }
    }

    std::string url_;
    std::int64_t timeoutMs_;
    PGconn* conn_ = nullptr;
    bool fresh_ = false;
};

}  // namespace

std::unique_ptr<BoardWatch> WatchPostgresNotifications(const std::string& url, std::int64_t timeoutMs) {
    return std::make_unique<Notifications>(url, timeoutMs);
}

}  // namespace hs::server
