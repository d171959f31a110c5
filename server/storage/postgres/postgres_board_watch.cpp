#include "server/storage/postgres/postgres_board_watch.h"

#include <libpq-fe.h>
#include <poll.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <mutex>
#include <thread>

#include "server/storage/postgres/postgres_wire.h"

namespace hs::server {

namespace {

// A notification's payload stays well below PostgreSQL's 8000 bytes.
constexpr std::size_t kPayloadBytes = 4000;

// Runs the script, waiting at most `timeoutMs` for its answers; false when
// it failed or the time ran out (the connection is of no use then).
bool RunWithin(PGconn* conn, const std::string& script, std::int64_t timeoutMs) {
    if (PQsendQuery(conn, script.c_str()) != 1) return false;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    bool ok = true;
    while (AwaitAnswer(conn, deadline) == AnswerWait::Ready) {
        PGresult* result = PQgetResult(conn);
        if (!result) return ok;
        const ExecStatusType status = PQresultStatus(result);
        ok = ok && (status == PGRES_TUPLES_OK || status == PGRES_COMMAND_OK);
        PQclear(result);
    }
    return false;
}

class Notifications final : public BoardWatch {
public:
    Notifications(std::string url, std::int64_t timeoutMs) : url_(std::move(url)), timeoutMs_(timeoutMs) {
        // Listening before the boards are first loaded: a commit in between
        // is announced (again) rather than missed, and nothing before is
        // lost.
        Listen();
        fresh_ = false;
    }
    ~Notifications() override {
        PQfinish(conn_);
        PQfinish(announcer_);
    }

    void Announce(const std::vector<PacketId>& packets) override {
        std::lock_guard<std::mutex> lock(announcing_);
        untold_.insert(untold_.end(), packets.begin(), packets.end());
        if (untold_.empty()) return;
        if (!announcer_ || PQstatus(announcer_) != CONNECTION_OK) {
            PQfinish(announcer_);
            announcer_ = ConnectWithin(url_, timeoutMs_);
            announcerPid_ = PQstatus(announcer_) == CONNECTION_OK ? PQbackendPID(announcer_) : 0;
        }
        // The packets are durable already: the notice need not wait for a
        // flush of its own (and so holds the queue's lock only briefly).
        std::string script = "SET synchronous_commit TO off";
        // A server that stopped (was killed) between a commit and its notice
        // left packets that the others never heard of: the first notice of
        // a store asks every other to look for packets it does not know.
        if (!toldOnce_) script += std::string("; SELECT pg_notify('") + kBoardChannel + "', 'r')";
        std::string payload;
        for (std::size_t i = 0; i < untold_.size(); ++i) {
            payload += (payload.empty() ? "p" : ",") + std::to_string(untold_[i]);
            if (payload.size() > kPayloadBytes || i + 1 == untold_.size()) {
                // Digits and commas only: no quoting needed.
                script += std::string("; SELECT pg_notify('") + kBoardChannel + "', '" + payload + "')";
                payload.clear();
            }
        }
        if (PQstatus(announcer_) == CONNECTION_OK && RunWithin(announcer_, script, timeoutMs_)) {
            untold_.clear();
            toldOnce_ = true;
            return;
        }
        PQfinish(announcer_);
        announcer_ = nullptr;
        if (untold_.size() > kUntoldMost) {
            // Told never: the others' watches will have lost the database too.
            untold_.clear();
        }
    }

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
            // Listening again at once, so that what is loaded for the loss
            // is read after it (else the next round listens, and loses).
            if (Listen()) fresh_ = false;
            return changes;
        }
        while (PGnotify* notice = PQnotifies(conn_)) {
            const std::string payload = notice->extra ? notice->extra : "";
            // Its own "load anew" is not for this store.
            if (!(payload == "r" && notice->be_pid == announcerPid_)) Take(payload, changes);
            PQfreemem(notice);
        }
        return changes;
    }

private:
    bool Listen() {
        conn_ = ConnectWithin(url_, timeoutMs_);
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
        if (payload == "r") {
            changes.unannounced = true;
            return;
        }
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
    // The announcing side: its own connection, the packets not told yet.
    static constexpr std::size_t kUntoldMost = 100000;
    std::mutex announcing_;
    PGconn* announcer_ = nullptr;
    std::vector<PacketId> untold_;
    bool toldOnce_ = false;
    std::atomic<int> announcerPid_{0};
};

}  // namespace

std::unique_ptr<BoardWatch> WatchPostgresNotifications(const std::string& url, std::int64_t timeoutMs) {
    return std::make_unique<Notifications>(url, timeoutMs);
}

}  // namespace hs::server
