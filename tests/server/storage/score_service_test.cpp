// The score service's answers from the boards in memory: byte for byte the
// answers of the ordinary routes, or none where those need the database.
#include <gtest/gtest.h>

#include <ctime>
#include <optional>
#include <string>
#include <vector>

#include "server/app/score_service.h"
#include "server/app/server_metrics.h"
#include "server/config/server_config.h"
#include "server/storage/score_store.h"
#include "store_test_support.h"

namespace hs::server::test {
namespace {

// Compares two ways of answering the same request: ScoreService::Handle, which may use the
// database, and HandleFromMemory, which returns nothing when it can't answer from the loaded
// boards. The routed answer serves as the reference, so no expected pages are written out here.
// Handle has to run first, because it is what loads the boards that the memory path then reads. A
// second group of tests runs the service on a store whose calls fail, and checks the error answers
// and the admin listener's health routes.
const char* const kConfig = R"(
player_secret = "a test's own secret"
salt = "Kv7#qR2m!x"
[[games]]
name = "Star Miner"
list_path = "/highscores/star-miner"
post_path = "/highscores/star-miner/post"
modes = ["Easy", "Normal", "Hard"]
[[games]]
name = "Rock Digger"
list_path = "/highscores/rock-digger"
post_path = "/highscores/rock-digger/post"
)";

// A plain GET with the query string as part of the target. Tests that need another method or a
// body change the returned request.
HttpRequest Get(const std::string& target) {
    HttpRequest request;
    request.method = "GET";
    request.target = target;
    request.clientAddress = "127.0.0.1";
    return request;
}

// Everything of an answer that goes on the wire or into the log.
std::string DescribedAnswer(const HttpResponse& response) {
    // Flattened into one string so that a single comparison covers status, type, route, note,
    // headers and body, and a mismatch prints both answers whole. Headers are joined in the order
    // the response holds them.
    std::string text = std::to_string(response.status) + " " + response.contentType + " route=" + response.route +
                       " note=" + response.note;
    for (const auto& [name, value] : response.headers) text += " " + name + ": " + value;
    return text + "\n" + response.body;
}

class ServiceFromMemory : public ScratchStoreTest {
protected:
    // The base creates store_, so it must run first. A skip there only returns from the base's
    // SetUp, and this one carries on, hence the null check before *store_ is used.
    void SetUp() override {
        ScratchStoreTest::SetUp();
        if (!store_) return;
        // The clock reads now_ afresh at each call, so a test moves the service's time just by
        // changing the member.
        service_.emplace(config_, *store_, metrics_, [this] { return now_; });
    }

    // Parsed from the text above, not from the path given. The game names have to match those the
    // sample packets are stored under, or the boards would be empty.
    ServerConfig config_ = ParseServerConfig(kConfig, "/nonexistent/server.toml", nullptr);
    ServerMetrics metrics_;
    // The boards load for the time it is: the service's clock starts there.
    std::int64_t now_ = static_cast<std::int64_t>(std::time(nullptr));
    // Optional because the store it needs exists only after SetUp. Declared last, so it is
    // destroyed before the config, metrics and clock it was given.
    std::optional<ScoreService> service_;
};

// Runs in a fixed order: nothing loaded, then posts, then each request through the route and from
// memory, then a ban and the same again, and at the end a jump to a new week. Each stage uses the
// boards left by the one before it.
TEST_P(ServiceFromMemory, AnswersAsTheRoutesDoOrLeavesTheRequestToThem) {
    const std::string list = "/highscores/star-miner";
    // No route has run yet, so there is nothing in memory to answer from.
    EXPECT_FALSE(service_->HandleFromMemory(Get(list))) << "answered before the boards were loaded";

    int n = 0;
    // Each call uses a new digest, so none of the posts is taken for a repost of an earlier one.
    auto post = [&](int uid, const std::string& name, std::int32_t points, std::int64_t at, std::int32_t mode) {
        store_->StorePacket(SamplePacket(DigestOf(++n), UidOf(uid), at, {Accepted(SampleFields(name, points, mode))}));
    };
    // The posts run from 1000 points now down to 976 points exactly 24 hours ago, which gives the
    // day, week and paged boards something to tell apart. The names hold <, > and &, so both paths
    // must also escape them alike.
    for (int i = 0; i < 25; ++i) post(100 + i, "P<" + std::to_string(i) + ">&", 1000 - i, now_ - i * 3600, 0);
    // The highest score of all, but ten days old: it leads the board of all time and lies outside
    // a week that includes now.
    post(1, "Old", 5000, now_ - 10 * 86400, 0);
    // Mode 2 is "Hard", counting the configured modes from 0, so ?mode=Hard and ?mode=2 name the
    // same board. Mode 1 gets no posts, which covers a mode that exists but is empty.
    post(2, "Hard", 700, now_, 2);
    store_->StorePacket(SamplePacket(DigestOf(++n), UidOf(3), now_, {Accepted(SampleFields("Digger", 9, 0))},
                                     "Rock Digger"));

    const std::string api = "/api/v1/games/Star%20Miner/scores";
    // Bad values are here on purpose (page=x, an unknown period, a broken percent escape): memory
    // has to give whatever the route makes of them, too.
    const char* const answered[] = {
        "", "?period=week", "?period=day", "?period=today&page=2", "?page=2", "?page=3", "?page=x", "?period=year",
        "?page=%zz",
    };
    // Includes limits of 0, 100 and 101, a negative offset and one far past the end, where two
    // separate readings of a query would most easily differ.
    const char* const apiAnswered[] = {
        "", "?mode=Hard", "?mode=2&period=week&limit=5", "?period=day&limit=100&offset=3", "?offset=999",
        "?mode=1", "?mode=9", "?mode=Nightmare", "?limit=0", "?limit=101", "?offset=-1", "?period=year", "?%zz",
    };
    std::vector<HttpRequest> requests;
    for (const char* query : answered) requests.push_back(Get(list + query));
    for (const char* query : apiAnswered) requests.push_back(Get(api + query));
    // What is the admin listener's is not found here (from memory too).
    for (const char* target : {"/highscores/rock-digger", "/api/v1/games/Rock%20Digger/scores",
                               "/api/v1/games/Nope/scores", "/api/v1/games", "/api/v2/x", "/nowhere",
                               "/KRHSImages/bgmain.gif", "/KRHSImages/none.gif", "/highscores/star-miner/post",
                               "/healthz", "/readyz", "/metrics"})
        requests.push_back(Get(target));
    // A known path with another method, so a refusal has to be the same from both sides as well.
    HttpRequest put = Get(list);
    put.method = "PUT";
    requests.push_back(put);

    // The route (which loads the boards and holds now's day), then the
    // answer from memory.
    auto routedThenMemory = [&](const HttpRequest& request) {
        // The routed answer is turned into text at once, while the one from memory stays optional
        // so that the caller can tell no answer from a wrong one.
        return NormalThenMemory([&] { return DescribedAnswer(service_->Handle(request)); },
                                [&] { return service_->HandleFromMemory(request); });
    };
    // The ban at the end of round 0 takes out machine 100, which holds the 1000 points. In round 1
    // the same requests must match again without that entry, which fails if memory still holds the
    // old board.
    for (int round = 0; round < 2; ++round) {
        for (const HttpRequest& request : requests) {
            SCOPED_TRACE(request.method + " " + request.target + " round " + std::to_string(round));
            const auto [routed, memory] = routedThenMemory(request);
            // Must stop the test here, as the next line dereferences the answer.
            ASSERT_TRUE(memory);
            EXPECT_EQ(DescribedAnswer(*memory), routed);
        }
        EXPECT_TRUE(store_->Ban(UidOf(100), "mod", ""));  // the memory follows moderation
    }

    // What needs the database is the routes' alone.
    HttpRequest form = Get("/highscores/star-miner/post?event1=hscore_Star%20Miner");
    form.method = "POST";
    form.contentType = "application/x-www-form-urlencoded";
    form.body = "Data2=x";
    // The boards are loaded by now, so an empty answer can't be put down to that, as it could at
    // the start of the test. A post has to be stored and a player's page is not one of the boards.
    for (const HttpRequest& request : {form, Get("/api/v1/games/Star%20Miner/players/" + UidOf(100))}) {
        SCOPED_TRACE(request.method + " " + request.target);
        EXPECT_FALSE(service_->HandleFromMemory(request));
    }

    // A new week: read from the database once by the route, then held.
    now_ += 7 * 86400;
    // The clock now stands seven days on, and the week held in memory is no longer the one asked
    // for. Memory must decline until the route has read the new week, not answer with the old one.
    const HttpRequest week = Get(list + "?period=week");
    EXPECT_FALSE(service_->HandleFromMemory(week));
    const auto [routed, memory] = routedThenMemory(week);
    ASSERT_TRUE(memory);
    EXPECT_EQ(DescribedAnswer(*memory), routed);
}

INSTANTIATE_TEST_SUITE_P(Engines, ServiceFromMemory, ::testing::Values("sqlite", "postgresql"),
                         [](const ::testing::TestParamInfo<std::string>& info) { return info.param; });

// A database that does not answer: nothing from memory, and the route's 503.
class DownStore final : public ScoreStore {
public:
    // The name and Healthy() are the only calls here that answer. The others throw, so a route
    // that touches the store shows it in its answer, with the thrown text as the cause.
    const char* EngineName() const override { return "down"; }
    PostOutcome StorePacket(const PacketRecord&) override { throw StoreError("down"); }
    std::optional<PostOutcome> FindPacket(const std::string&, const std::string&) override { throw StoreError("down"); }
    std::vector<SamePlays> FindSamePlays(const std::string&, const std::string&,
                                         const std::vector<ResultFields>&) override {
        throw StoreError("down");
    }
    Board ReadBoard(const BoardQuery&) override { throw StoreError("down"); }
    std::optional<std::int64_t> RankOf(ResultId) override { throw StoreError("down"); }
    std::optional<ResultRecord> ReadResult(ResultId) override { throw StoreError("down"); }
    PlayerRecord ReadPlayer(const std::string&, const std::string&) override { throw StoreError("down"); }
    std::optional<std::int64_t> RankOfCandidate(const BoardEntry&, const std::string&, std::int32_t) override {
        throw StoreError("down");
    }
    PlayRate PointsPerSecond(const std::string&, std::int32_t, double) override { throw StoreError("down"); }
    std::optional<ResultRecord> MedianShownResult(const std::string&, std::int32_t) override {
        throw StoreError("down");
    }
    BoardPlays BoardPlaysOf(const std::string&, std::int32_t, std::int64_t) override { throw StoreError("down"); }
    std::optional<std::string> UidOfPlayer(const std::string&) override { throw StoreError("down"); }
    std::int64_t AssignPlayerIds(const std::function<std::string(const std::string&)>&) override {
        throw StoreError("down");
    }
    std::vector<ResultRecord> ListFlagged(const std::string&, bool) override { throw StoreError("down"); }
    bool Review(ResultId, bool, const std::string&, const std::string&) override { throw StoreError("down"); }
    bool SetHidden(ResultId, bool, const std::string&, const std::string&) override { throw StoreError("down"); }
    bool Ban(const std::string&, const std::string&, const std::string&) override { throw StoreError("down"); }
    bool Unban(const std::string&, const std::string&, const std::string&) override { throw StoreError("down"); }
    std::vector<BanRecord> ListBans() override { throw StoreError("down"); }
    std::vector<ModerationAction> ListModeration(std::int64_t) override { throw StoreError("down"); }
    std::vector<ModerationAction> FindModeration(const ModerationQuery&) override { throw StoreError("down"); }
    bool AddConsoleUser(const ConsoleUser&, const std::string&) override { throw StoreError("down"); }
    std::optional<ConsoleUser> FindConsoleUser(const std::string&) override { throw StoreError("down"); }
    std::vector<ConsoleUser> ListConsoleUsers() override { throw StoreError("down"); }
    bool SetConsolePassword(const std::string&, const std::string&, std::int64_t, const std::string&) override {
        throw StoreError("down");
    }
    bool RemoveConsoleUser(const std::string&, const std::string&) override { throw StoreError("down"); }
    void StartConsoleSession(const ConsoleSession&) override { throw StoreError("down"); }
    std::optional<ConsoleUser> UseConsoleSession(const std::string&, std::int64_t,
                                                 const ConsoleSessionLimits&) override {
        throw StoreError("down");
    }
    void EndConsoleSession(const std::string&) override { throw StoreError("down"); }
    // Returns false and does not throw: the method is noexcept, so an exception leaving it would
    // end the process.
    bool Healthy() noexcept override { return false; }
    std::map<std::string, std::int64_t> ExportRows(const StoreRowVisitor&) override { throw StoreError("down"); }
    std::map<std::string, std::int64_t> ImportRows(const StoreRowSource&) override { throw StoreError("down"); }
    void Backup(const std::string&) override { throw StoreError("down"); }
    // Has a message of its own, unlike the "down" of the other calls, so that the readiness test
    // can tell that its answer came from the write probe.
    void ProbeWrite() override { throw StoreError("SQLite: attempt to write a readonly database"); }
};

// The memory path must stay silent and not invent an empty board, so that the client gets the
// route's 503.
TEST(ServiceOnADatabaseDown, LeavesTheBoardsToTheRoutesErrorAnswer) {
    const ServerConfig config = ParseServerConfig(kConfig, "/nonexistent/server.toml", nullptr);
    ServerMetrics metrics;
    DownStore store;
    // Built without a clock, which these tests have no need to move.
    ScoreService service(config, store, metrics);
    struct Case {
        const char* target;
        unsigned status;
    };
    for (const Case& c : {Case{"/highscores/star-miner", 503}, Case{"/api/v1/games/Star%20Miner/scores", 503}}) {
        SCOPED_TRACE(c.target);
        EXPECT_FALSE(service.HandleFromMemory(Get(c.target)));
        // The StoreError thrown by the store must not escape Handle: it becomes a 503 with a fixed
        // note, and its message goes into the cause.
        const HttpResponse routed = service.Handle(Get(c.target));
        EXPECT_EQ(routed.status, c.status);
        EXPECT_EQ(routed.note, "database_error");
        EXPECT_EQ(routed.cause, "down");
    }
}

// The admin listener: liveness without the database, readiness by a write,
// the metrics; none of the players' routes.
TEST_P(ServiceFromMemory, TheAdminListenersRoutesAndNoneOfThePlayers) {
    struct Case {
        const char* target;
        unsigned status;
        const char* part;  // of the body
    };
    // The first three need a working service, with /readyz depending on a write to the scratch
    // database. The rest are paths that the players' listener knows, so their 404 shows that the
    // two listeners keep separate routes.
    const Case cases[] = {
        {"/healthz", 200, "ok"},
        {"/readyz", 200, "ready"},
        {"/metrics", 200, "hscore_http_requests_total"},
        {"/highscores/star-miner", 404, "not here"},
        {"/api/v1/games/Star%20Miner/scores", 404, "not here"},
        {"/api/v1/games/Star%20Miner/players/0123456789abcdef01234567", 404, "not here"},
        {"/KRHSImages/bgmain.gif", 404, "not here"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.target);
        const HttpResponse response = service_->HandleAdmin(Get(c.target));
        EXPECT_EQ(response.status, c.status);
        // Looks for a part only, since a body such as that of /metrics holds far more than the one
        // name.
        EXPECT_NE(response.body.find(c.part), std::string::npos) << response.body;
    }
    HttpRequest post = Get("/readyz");
    post.method = "POST";
    // 405 and not 404: the path is known here, only the method is refused.
    EXPECT_EQ(service_->HandleAdmin(post).status, 405u);
}

// Both requests go to the same failing store. /healthz still gives 200, so a database outage alone
// doesn't make the process look dead, while /readyz gives 503.
TEST(ServiceOnADatabaseDown, IsAliveButNotReadyAndSaysWhy) {
    const ServerConfig config = ParseServerConfig(kConfig, "/nonexistent/server.toml", nullptr);
    ServerMetrics metrics;
    DownStore store;
    ScoreService service(config, store, metrics);
    EXPECT_EQ(service.HandleAdmin(Get("/healthz")).status, 200u);
    const HttpResponse ready = service.HandleAdmin(Get("/readyz"));
    EXPECT_EQ(ready.status, 503u);
    EXPECT_EQ(ready.note, "database_error");
    // This is the text ProbeWrite throws, not "down", so readiness was tested by writing and not
    // by some read.
    EXPECT_EQ(ready.cause, "SQLite: attempt to write a readonly database");
    // The reason is also in the body, so whoever calls /readyz can see why without the log.
    EXPECT_NE(ready.body.find("attempt to write a readonly database"), std::string::npos);
}

}  // namespace
}  // namespace hs::server::test
