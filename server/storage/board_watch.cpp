#include "server/storage/board_watch.h"

#include <chrono>
#include <optional>
#include <thread>

#include "server/storage/score_store.h"

namespace hs::server {

namespace {

class ModerationActions final : public BoardWatch {
public:
    explicit ModerationActions(ConnectionPool::Opener open) : open_(std::move(open)) {
        // The mark is taken before the boards are first loaded, so that an
        // action recorded in between is seen (again) rather than missed.
        Poll(nullptr);
    }

    BoardChanges Next(int waitMs) override {
        std::this_thread::sleep_for(std::chrono::milliseconds(waitMs));
        BoardChanges changes;
        Poll(&changes);
        return changes;
    }

private:
    // Reads the actions after the mark into `changes` (none: only the mark).
    void Poll(BoardChanges* changes) {
        try {
            if (!db_) db_ = open_();
            if (!last_) {
                const auto rows = db_->Query("SELECT COALESCE(MAX(id), 0) FROM moderation_actions");
                last_ = rows.at(0).at(0) ? std::stoll(*rows[0][0]) : 0;
                if (changes) changes->lost = true;  // the earlier ones are unknown
                return;
            }
            if (!changes) return;
            for (const SqlRow& row : db_->Query(
                     "SELECT m.id, CASE WHEN m.action IN ('hide', 'unhide', 'accept', 'reject') THEN r.uid"
                     " ELSE m.target END FROM moderation_actions m"
                     " LEFT JOIN results r ON m.action IN ('hide', 'unhide', 'accept', 'reject')"
                     " AND r.id = CAST(m.target AS INTEGER) WHERE m.id > $1 ORDER BY m.id",
                     {SqlValue::Int(*last_)})) {
                last_ = std::stoll(row.at(0).value_or("0"));
                if (row.at(1)) changes->uids.push_back(*row[1]);
            }
        } catch (const std::exception&) {
            db_.reset();
            last_.reset();
            if (changes) changes->lost = true;
        }
    }

    ConnectionPool::Opener open_;
    std::unique_ptr<SqlConnection> db_;
    std::optional<std::int64_t> last_;
};

}  // namespace

std::unique_ptr<BoardWatch> WatchModerationActions(ConnectionPool::Opener open) {
    return std::make_unique<ModerationActions>(std::move(open));
}

}  // namespace hs::server
