/*
 * Answers the HTTP requests of the score server: score posts, list pages, the JSON API, the page
 * images and the admin probes. Route picks the handler by path and method, and its fromMemory flag
 * runs down to ReadBoard, where a board that memory cannot give turns the whole answer into
 * nullopt. A post passes through ReadPost, which checks, parses and weighs it into a PacketRecord,
 * then through the store, waiting or with a callback, and ends in Stored or NotStored. Store
 * failures on these paths become 503 answers with a Retry-After header.
 */
#include "server/app/score_service.h"

#include <boost/beast/core/string.hpp>
#include <boost/json.hpp>
#include <boost/url/parse.hpp>

#include <algorithm>
#include <cctype>
#include <ctime>
#include <set>
#include <variant>

#include "report/reader/score_report_reader.h"
#include "report/reader/windows_1252.h"
#include "server/app/page_images.h"
#include "server/app/plain_reason.h"
#include "server/app/player_id.h"
#include "server/app/score_pages.h"
#include "server/http/form_fields.h"
#include "server/storage/score_store.h"
#include "server/storage/shown_state.h"
#include "server/weighing/review_rules.h"
#include "server/weighing/weigh_score.h"
#include "server/weighing/weighed_result.h"

namespace hs::server {

namespace json = boost::json;

namespace {

// List uses this both as the query's limit and as the step of its offset; the two must stay equal,
// or pages would overlap or leave out places.
constexpr std::int64_t kListPageSize = 20;
constexpr std::int64_t kApiMaxLimit = 100;

// The content type is left at the default of HttpResponse. The no-store header keeps browsers and
// proxies from showing an old list or an old answer; route and note are labels for the log, not
// part of the page.
HttpResponse Html(unsigned status, std::string body, std::string route, std::string note = {}) {
    HttpResponse response;
    response.status = status;
    response.body = std::move(body);
    response.route = std::move(route);
    response.note = std::move(note);
    response.headers.emplace_back("Cache-Control", "no-store");
    return response;
}

HttpResponse Json(unsigned status, const json::value& value, std::string route, std::string note = {}) {
    HttpResponse response;
    response.status = status;
    response.contentType = "application/json";
    response.body = json::serialize(value) + "\n";
    response.route = std::move(route);
    response.note = std::move(note);
    response.headers.emplace_back("Cache-Control", "no-store");
    return response;
}

// The error code serves twice, as the "error" member for the client and as the note for the log,
// so both name a refusal alike.
HttpResponse JsonError(unsigned status, const std::string& error, const std::string& message) {
    return Json(status, json::object{{"error", error}, {"message", message}}, "api", error);
}

// Sets no Cache-Control header, unlike Html and Json, which leaves the image route free to add its
// own.
HttpResponse Text(unsigned status, std::string body, std::string route, std::string contentType = "text/plain; charset=utf-8") {
    HttpResponse response;
    response.status = status;
    response.contentType = std::move(contentType);
    response.body = std::move(body);
    response.route = std::move(route);
    return response;
}

// A refusal of the rate limits: the posts of one minute are counted.
HttpResponse RetryInAMinute(HttpResponse response) {
    response.headers.emplace_back("Retry-After", "60");
    return response;
}

// The database does not answer: a client (or a balancer in front of
// several servers) may try again shortly.
HttpResponse RetrySoon(HttpResponse response) {
    response.headers.emplace_back("Retry-After", "10");
    return response;
}

// The day is taken in UTC, whatever the server's time zone. The text needs 10 characters and the
// closing zero, so 16 bytes hold it.
std::string DateText(std::int64_t utc) {
    const std::time_t time = static_cast<std::time_t>(utc);
    std::tm tm{};
    gmtime_r(&time, &tm);
    char text[16];
    std::strftime(text, sizeof text, "%Y-%m-%d", &tm);
    return text;
}

// An unknown word gives nullopt and leaves the choice to the caller: List falls back to all time,
// ApiScores answers 400.
std::optional<BoardPeriod> PeriodFromText(const std::string& text) {
    if (text.empty() || text == "all") return BoardPeriod::All;
    if (text == "week") return BoardPeriod::Week;
    if (text == "day" || text == "today") return BoardPeriod::Day;
    return std::nullopt;
}

// Gives the one spelling used in links and in the API's answer, so a request for "today" is echoed
// as "day". PeriodFromText must accept each word returned here.
const char* PeriodText(BoardPeriod period) {
    switch (period) {
        case BoardPeriod::Week: return "week";
        case BoardPeriod::Day: return "day";
        default: return "all";
    }
}

// A non-negative decimal number of at most 9 digits.
std::optional<std::int64_t> SmallNumber(const std::string& text) {
    // The digit test also refuses signs and spaces, and the length keeps stoll within range. The
    // largest page number, 999999999, gives List an offset of 999999998 * 20 = 19999999960, which
    // still fits 64 bits.
    if (text.empty() || text.size() > 9 || !std::all_of(text.begin(), text.end(), [](unsigned char c) {
            return std::isdigit(c);
        }))
        return std::nullopt;
    return std::stoll(text);
}

// The form that PlayerIdOf gives. Uppercase digits are refused, not converted, so a player has one
// address in the API.
bool IsPlayerId(const std::string& text) {
    return text.size() == 24 && std::all_of(text.begin(), text.end(), [](unsigned char c) {
               return std::isdigit(c) || (c >= 'a' && c <= 'f');
           });
}

// Brings a UID to one case before it is used as a key. The cast matters: toupper is undefined for
// a negative char.
std::string Upper(std::string text) {
    for (char& c : text) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return text;
}

// The status and page of each packet error.
struct PacketErrorAnswer {
    unsigned status;
    const char* title;
};

// The answer to a request that the database failed, with the engine's
// cause for the log.
HttpResponse DatabaseError(HttpResponse response, const StoreError& error) {
    response.note = "database_error";
    response.cause = error.what();
    return response;
}

// The default covers the remaining packet errors as a damaged report with status 400; an error
// that is not the sender's doing needs its own case, as Md5Failed has.
PacketErrorAnswer AnswerFor(reader::PacketError error) {
    switch (error) {
        case reader::PacketError::Empty: return {400, "NO SCORE REPORT"};
        case reader::PacketError::DigestMismatch: return {403, "THE SCORE REPORT IS NOT SIGNED"};
        case reader::PacketError::TooLarge: return {413, "THE SCORE REPORT IS TOO LARGE"};
        case reader::PacketError::Md5Failed: return {500, "THE SCORE REPORT CANNOT BE CHECKED"};
        default: return {400, "THE SCORE REPORT IS DAMAGED"};
    }
}

// What a packet carries beyond what the game's local table can hold (its
// ranks in each mode, ranks x modes in all), said for the player; empty
// when it fits. The whole packet is refused: a table never sends more.
std::string TooManyResults(const GameConfig& game, const reader::ScoreReport& report) {
    // For a game of 3 modes with 10 ranks, 31 results fail the first check, and 11 results of one
    // mode fail the second even when the total is below 30.
    const std::size_t modes = game.modes.size(), ranks = static_cast<std::size_t>(game.ranks);
    const std::string table = ", more than the game's table holds (" + std::to_string(ranks) + " in each of its " +
                              std::to_string(modes) + (modes == 1 ? " mode)." : " modes).");
    if (report.scores.size() > ranks * modes)
        return "The report carries " + std::to_string(report.scores.size()) + " results" + table;
    // One counter for each level from 0 to 9. The range tests stand before the increment in the
    // condition, because a negative level would otherwise become a huge index; levels outside the
    // range count towards the total alone.
    std::vector<std::size_t> perMode(10, 0);
    for (const reader::ReportedScore& score : report.scores)
        if (score.level >= 0 && static_cast<std::size_t>(score.level) < perMode.size() &&
            ++perMode[static_cast<std::size_t>(score.level)] > ranks)
            return "The report carries more than " + std::to_string(ranks) + " results of one mode" + table;
    return {};
}

}  // namespace

// Refuses to start on a missing player secret or a malformed salt by throwing ConfigError, so that
// no request meets them. holds_ gets a lambda that calls clock_ and not a copy of the clock, and
// thereby sees the default that the body sets afterwards.
ScoreService::ScoreService(const ServerConfig& config, ScoreStore& store, ServerMetrics& metrics,
                           std::function<std::int64_t()> clock)
    : config_(config), store_(store), metrics_(metrics), clock_(std::move(clock)),
      playerSecret_(config.playerSecret),
      perMachine_(static_cast<std::uint32_t>(config.limits.postsPerMinutePerUid)),
      perAddress_(static_cast<std::uint32_t>(config.limits.postsPerMinutePerAddress)),
      holds_(store, [this] { return clock_(); }) {
    // Calling an empty std::function throws, so a caller that gives no clock gets the system's
    // time in seconds.
    if (!clock_) clock_ = [] { return static_cast<std::int64_t>(std::time(nullptr)); };
    if (playerSecret_.empty()) throw ConfigError(config.file, "player_secret", "is not set (the secret of the player ids)");
    if (!reader::SaltFromText(config.salt, "the configured salt", &salt_))
        throw ConfigError(config.file, "salt", "must be exactly 10 printable ASCII characters");
}

std::string ScoreService::ListLink(const GameConfig& game) const { return game.listPath; }

// Modes are numbered from 0 but named from 1: mode 3 of a game with three modes becomes "Mode 4".
// The fallback serves results whose mode lies outside the configured list.
std::string ScoreService::ModeName(const GameConfig& game, std::int32_t mode) const {
    if (mode >= 0 && static_cast<std::size_t>(mode) < game.modes.size()) return game.modes[mode];
    return "Mode " + std::to_string(mode + 1);
}

// Dereferenced without a check, since nullopt is reserved for answers from memory. A new nullopt
// return in Route, List, Api or ApiScores must depend on fromMemory, or this line has undefined
// behaviour.
HttpResponse ScoreService::Handle(const HttpRequest& request) { return *Route(request, false); }

// An empty result is no refusal: it says that the request needs the store, and the caller has to
// pass it to Handle for its answer.
std::optional<HttpResponse> ScoreService::HandleFromMemory(const HttpRequest& request) { return Route(request, true); }

// The point where the two ways of reading part. With fromMemory set, an empty optional says that
// memory could not give this board.
std::optional<Board> ScoreService::ReadBoard(const BoardQuery& query, bool fromMemory) {
    if (fromMemory) return store_.BoardFromMemory(query);
    return store_.ReadBoard(query);
}

// The games' own paths are compared first, then come the general POST and method refusals, the
// images, the API and at last the 404 page. A path is matched before its method is judged, so a
// known address with the wrong method gets 405 and an Allow header.
std::optional<HttpResponse> ScoreService::Route(const HttpRequest& request, bool fromMemory) {
    // A post is weighed, kept and answered after its commit: never from memory.
    if (fromMemory && request.method == "POST") return std::nullopt;
    auto url = boost::urls::parse_origin_form(request.target);
    if (!url) return Html(400, RenderErrorPage(400, "BAD REQUEST", "The address is not valid.", ""), "other", "bad_target");
    // The path is compared decoded. The query stays encoded for FormFields::Parse: decoded here, a
    // %26 inside a value would turn into a separator between fields.
    const std::string path = url->path();
    const std::string query(url->encoded_query());
    const bool get = request.method == "GET";

    for (const GameConfig& game : config_.games) {
        if (path == game.postPath) {
            if (request.method != "POST") {
                HttpResponse response = Html(405, RenderErrorPage(405, "SEND YOUR SCORES FROM THE GAME",
                                                                  "This address takes the score form of the game.",
                                                                  ListLink(game)), "post", "method");
                response.headers.emplace_back("Allow", "POST");
                return response;
            }
            return Post(game, request, query);
        }
        if (path == game.listPath) {
            if (!get) {
                HttpResponse response = Html(405, RenderErrorPage(405, "NOT HERE", "This address is a page to read.", ""), "list", "method");
                response.headers.emplace_back("Allow", "GET");
                return response;
            }
            return List(game, query, fromMemory);
        }
    }
    // Reached by a POST whose path belongs to no game. It has to stand before the general method
    // check, which would answer 405 and leave the refused packet out of the metrics.
    if (request.method == "POST") {
        metrics_.CountRefusedPacket("unknown_game");
        return Html(404, RenderErrorPage(404, "PAGE NOT FOUND", "No game takes scores at this address.", ""),
                    "post", "unknown_game");
    }
    // From here on the request is a GET; other methods, HEAD included, end with 405.
    if (!get) {
        HttpResponse response = Html(405, RenderErrorPage(405, "NOT HERE", "Nothing is posted to this address.", ""), "other", "method");
        response.headers.emplace_back("Allow", "GET");
        return response;
    }
    // The prefix has 12 characters, which substr cuts off to leave the bare image name. Changing
    // the prefix means changing that number too.
    if (path.rfind("/KRHSImages/", 0) == 0) {
        if (const PageImage* image = FindPageImage(path.substr(12))) {
            // Built from pointer and size, because image bytes may contain zeros at which a C
            // string would end.
            HttpResponse response = Text(200, std::string(reinterpret_cast<const char*>(image->bytes), image->size),
                                         "image", image->contentType);
            // 86400 seconds: a browser may keep an image for one day, so a changed image under the
            // same name can show up that much later.
            response.headers.emplace_back("Cache-Control", "public, max-age=86400");
            return response;
        }
        return Text(404, "no such image\n", "image");
    }
    if (path.rfind("/api/v1/", 0) == 0) {
        // The URL is split before its segments are decoded, so an encoded slash in a game's name
        // stays inside its segment. /api/v1/games/x/scores gives five segments.
        std::vector<std::string> segments;
        for (auto segment : url->segments()) segments.emplace_back(segment);
        return Api(segments, query, fromMemory);
    }
    return Html(404, RenderErrorPage(404, "PAGE NOT FOUND", "There is no page at this address.", ""), "other", "not_found");
}

// A separate entry point for the probes and metrics: Route does not call it, so these paths are
// answered just where the server passes requests here.
HttpResponse ScoreService::HandleAdmin(const HttpRequest& request) {
    auto url = boost::urls::parse_origin_form(request.target);
    if (!url) return Text(400, "bad address\n", "admin", "bad_target");
    const std::string path = url->path();
    if (request.method != "GET") {
        HttpResponse response = Text(405, "only GET here\n", "admin", "method");
        response.headers.emplace_back("Allow", "GET");
        return response;
    }
    // Answers without touching the store, so a database failure shows in /readyz and leaves this
    // probe at 200.
    if (path == "/healthz") return Text(200, "ok\n", "healthz");
    if (path == "/readyz") {
        try {
            // Readiness is tried with a write and not a read. A StoreError gives 503 with the
            // cause both in the body and for the log, and is counted as a database error.
            store_.ProbeWrite();
            return Text(200, "ready: the database takes a write\n", "readyz");
        } catch (const StoreError& error) {
            metrics_.CountDatabaseError();
            HttpResponse response =
                DatabaseError(Text(503, std::string("not ready: ") + error.what() + "\n", "readyz"), error);
            return RetrySoon(std::move(response));
        }
    }
    if (path == "/metrics") return Text(200, metrics_.Render(), "metrics", "text/plain; version=0.0.4; charset=utf-8");
    return Text(404, "not here: /healthz, /readyz, /metrics\n", "admin",
                "not_found");
}

// Refusals of a post at a game's address go through here after the method check: the same error
// code is counted in the metrics and noted in the log, and the page links back to the game's list.
HttpResponse ScoreService::PostError(const GameConfig& game, unsigned status, const std::string& error,
                                     const std::string& title, const std::string& message) {
    metrics_.CountRefusedPacket(error);
    return Html(status, RenderErrorPage(status, title, message, ListLink(game)), "post", error);
}

// A result whose play the store keeps already for another machine or
// another name is a copy of that play: flagged for a moderator, with the
// kept result's id. Only the first post of a play reaches the boards. One
// kept for this machine and name is the play sent again (a game sends its
// whole table with each new score): it names the first, whose state the
// store gives it.
void ScoreService::FlagReplays(const GameConfig& game, PacketRecord& record) {
    // The rejected results are passed along too, so that the answer at index i belongs to the
    // result at index i; leaving some out would pin a replay on the wrong result.
    std::vector<ResultFields> fields;
    for (const WeighedResult& result : record.results) fields.push_back(result.fields);
    const std::vector<SamePlays> kept = store_.FindSamePlays(game.name, record.uid, fields);
    for (std::size_t i = 0; i < kept.size() && i < record.results.size(); ++i) {
        WeighedResult& result = record.results[i];
        if (result.verdict == StoredVerdict::Rejected) continue;
        // Set before the test for another player, so a play kept for both this player and another
        // one gets the link and the flag.
        if (kept[i].samePlayer) result.samePlayOf = *kept[i].samePlayer;
        if (!kept[i].otherPlayer) continue;
        // The reason begins with the rule's name, which Stored later takes out again through
        // ReasonRule for the metrics and the log.
        result.verdict = StoredVerdict::Flagged;
        result.reasons.push_back(std::string(kRuleReplay) + ": the same play as result " +
                                 std::to_string(*kept[i].otherPlayer) + ", kept for another machine or name");
    }
}

// The checks, the read and the weighing of a post, up to its store.
std::variant<HttpResponse, PacketRecord> ScoreService::ReadPost(const GameConfig& game, const HttpRequest& request,
                                                                const std::string& query) {
    // The checks run from cheap to costly: the query, the address limit, the form, the packet, the
    // report, then the weighing with its store reads. The first failure returns its finished
    // answer; otherwise the caller gets a record that is ready but not yet kept. Post and
    // HandlePost share this method, so both ways of storing apply the same checks.
    const auto queryFields = FormFields::Parse(query);
    if (!queryFields) return PostError(game, 400, "bad_query", "BAD REQUEST", "The address of the form is not valid.");
    // The send page's form carries the game in event1; a browser encodes
    // the query in the page's character set, windows-1252.
    const std::string event1 = queryFields->First("event1").value_or("");
    const std::string expected = "hscore_" + game.name;
    // Compared first as it came, for a query in UTF-8, and then converted: a "ü" sent in
    // windows-1252 is the single byte FC and matches the configured name after becoming C3 BC.
    if (event1 != expected && reader::Windows1252ToUtf8(event1) != expected)
        return PostError(game, 400, "wrong_game", "UNKNOWN GAME",
                         "The form names another game (event1 must be \"" + expected + "\").");
    // A missing event2 is accepted; a value other than "post" is refused.
    if (const auto event2 = queryFields->First("event2"); event2 && *event2 != "post")
        return PostError(game, 400, "wrong_event", "BAD REQUEST", "The form does not post scores (event2).");

    // Stands before the body is parsed and the report unpacked, so a post over the limit costs
    // little. Posts refused above for their query do not reach this limiter.
    if (!perAddress_.Allow(request.clientAddress))
        return RetryInAMinute(PostError(game, 429, "rate_address", "TOO MANY POSTS",
                                        "Too many scores were sent from your address. Please try again in a minute."));

    // Cuts off parameters such as a charset. Without a semicolon find gives npos, and substr then
    // keeps the whole text.
    const std::string type = request.contentType.substr(0, request.contentType.find(';'));
    if (!boost::beast::iequals(type, "application/x-www-form-urlencoded"))
        return PostError(game, 415, "not_form", "BAD REQUEST", "The scores come as the send page's form.");
    const auto form = FormFields::Parse(request.body);
    if (!form) return PostError(game, 400, "bad_form", "THE SCORE REPORT IS DAMAGED", "The form is not valid.");
    const auto data = form->First("Data2");
    if (!data || data->empty())
        return PostError(game, 400, "no_data", "NO SCORE REPORT", "The form carries no score report (Data2).");

    // The salt serves the check of the packet's digest, and the configured limit bounds how far a
    // small packet may inflate. The report is parsed after Ok() alone.
    const reader::UploadPacketResult packet =
        reader::ReadUploadPacket(*data, salt_, static_cast<std::size_t>(config_.limits.inflatedBytes));
    if (!packet.Ok()) {
        const PacketErrorAnswer answer = AnswerFor(packet.error);
        return PostError(game, answer.status, reader::PacketErrorName(packet.error), answer.title, packet.problem);
    }
    // From here on refusals for the content use 422: the packet arrived intact, but what it says
    // is not valid.
    const reader::ScoreReportResult parsed = reader::ParseScoreReport(packet.report);
    if (!parsed.Ok())
        return PostError(game, 422, reader::ReportErrorName(parsed.error), "THE SCORE REPORT IS NOT VALID",
                         parsed.problem);
    const reader::ScoreReport& report = parsed.report;
    if (const std::string why = TooManyResults(game, report); !why.empty())
        return PostError(game, 422, "too_many_results", "THE SCORE REPORT IS NOT VALID", why);

    // This limit has to wait until the report is parsed, as the UID stands inside it. The key
    // joins UID and address, so posts naming the same UID from elsewhere have their own count, and
    // Upper keeps different spellings of one UID in one count.
    if (!perMachine_.Allow(Upper(report.uid) + " " + request.clientAddress))
        return RetryInAMinute(PostError(game, 429, "rate_uid", "TOO MANY POSTS",
                                        "Too many scores were sent from this game. Please try again in a minute."));

    // Read once, so that the receipt time and the weighing of all results agree on the same
    // moment.
    const std::int64_t now = clock_();
    PacketRecord record;
    record.digest = packet.digest;
    record.game = game.name;
    record.receivedUtc = now;
    record.clientAddress = request.clientAddress;
    record.uid = Upper(report.uid);
    // Made from the uppercased UID in the record, not from the report's spelling: another case
    // would hash to a different public id.
    record.playerId = PlayerIdOf(playerSecret_, record.uid);
    record.gameVer = report.gameVer;
    record.gameId = report.gameId;
    // The length of the Data2 field after form decoding, not that of the request's body.
    record.sizeBytes = static_cast<std::int64_t>(data->size());
    for (const reader::ReportedScore& score : report.scores)
        record.results.push_back(WeighedResultOf(score, WeighScore(score, game.rules, now)));

    // Both steps read the store but keep nothing, so a failure here loses the post without a trace
    // and it can be sent again. Weigh skips rejected results but not flagged ones, so a replay can
    // gather the reasons of the holds as well.
    try {
        FlagReplays(game, record);
        holds_.Weigh(game.review, record);
    } catch (const StoreError& error) {
        return NotStored(game, error);
    }
    return record;
}

// Shared by failures before, during and after the storing. The answer is 503 with a Retry-After of
// 10 seconds; the engine's cause goes to the log's record and is not on the page.
HttpResponse ScoreService::NotStored(const GameConfig& game, const StoreError& error) {
    metrics_.CountDatabaseError();
    // The commit may have happened before the read-back failed: the
    // page promises no more than that a repost is never kept twice.
    return RetrySoon(DatabaseError(Html(503, RenderErrorPage(503, "PLEASE TRY AGAIN LATER",
                                                             "The scores cannot be kept just now. Please send them"
                                                             " again later; scores that were kept already are not"
                                                             " kept twice.",
                                                             ListLink(game)), "post"), error));
}

// The waiting form of a post: the calling thread stays here until the store has returned.
// HandlePost does the same work with a callback.
HttpResponse ScoreService::Post(const GameConfig& game, const HttpRequest& request, const std::string& query) {
    std::variant<HttpResponse, PacketRecord> read = ReadPost(game, request, query);
    if (HttpResponse* refused = std::get_if<HttpResponse>(&read)) return std::move(*refused);
    PostOutcome outcome;
    try {
        outcome = store_.StorePacket(std::get<PacketRecord>(read));
    } catch (const StoreError& error) {
        return NotStored(game, error);
    }
    return Stored(game, outcome);
}

// Answers through respond, at once for refusals and for requests that are no score post, otherwise
// from the store's callback. The caller must therefore be ready for respond to run before this
// method returns as well as later.
void ScoreService::HandlePost(const HttpRequest& request, const std::function<void(HttpResponse)>& respond) {
    const GameConfig* game = nullptr;
    std::string query;
    if (request.method == "POST") {
        if (auto url = boost::urls::parse_origin_form(request.target)) {
            const std::string path = url->path();
            // Takes the first game whose path matches, as Route does, so both entry points choose
            // the same game.
            for (const GameConfig& candidate : config_.games)
                if (!game && path == candidate.postPath) game = &candidate;
            // Copied into a string that outlives the parsed URL, which ends with this block.
            query = url->encoded_query();
        }
    }
    // Other requests, and posts to unknown addresses, take the ordinary way through Handle and get
    // its pages and status codes.
    if (!game) return respond(Handle(request));
    std::variant<HttpResponse, PacketRecord> read = ReadPost(*game, request, query);
    if (HttpResponse* refused = std::get_if<HttpResponse>(&read)) return respond(std::move(*refused));
    // The callback may run after this method has returned. It holds a copy of respond, but this
    // and a pointer into config_.games, so the service and its configuration must outlive the
    // stores still under way.
    store_.StorePacketAsync(std::move(std::get<PacketRecord>(read)),
                            [this, game, respond](PostOutcome outcome, std::exception_ptr failure) {
                                // A null failure means that the packet was stored and the outcome
                                // can be used. Otherwise the exception is thrown again, as its
                                // type can be told in no other way.
                                if (!failure) return respond(Stored(*game, outcome));
                                try {
                                    std::rethrow_exception(failure);
                                } catch (const StoreError& error) {
                                    respond(NotStored(*game, error));
                                } catch (...) {
                                    // Unanswered: the server answers 500, as to a route that throws.
                                }
                            });
}

// The answer page of a post kept (or kept before).
HttpResponse ScoreService::Stored(const GameConfig& game, const PostOutcome& outcome) {
    // The rules go to the metrics and the log; the player reads plain words.
    std::set<std::string> rules;
    // A repost gives its rules to the log's note but skips the verdict counters, since its results
    // were counted when they were first kept.
    for (const ScoreOutcome& score : outcome.scores) {
        for (const std::string& reason : score.reasons) rules.insert(std::string(ReasonRule(reason)));
        if (outcome.repost) continue;
        const std::string kind = VerdictName(score.verdict);
        // Counted per reason, not per result: one result flagged by two rules adds 1 under each,
        // so the sum over the rules can exceed the number of results. A result without reasons
        // counts once under "none".
        if (score.reasons.empty()) metrics_.CountVerdict(kind, "none");
        for (const std::string& reason : score.reasons) metrics_.CountVerdict(kind, std::string(ReasonRule(reason)));
    }

    AnswerPage page;
    page.gameName = game.name;
    page.repost = outcome.repost;
    page.showModes = game.modes.size() > 1;
    page.listLink = ListLink(game);
    std::size_t flagged = 0, rejected = 0;
    for (const ScoreOutcome& score : outcome.scores) {
        AnswerLine line;
        line.name = score.name;
        line.modeName = ModeName(game, score.mode);
        line.points = score.points;
        // Taken off the boards by a moderator: "not shown", as the player API says.
        const bool hidden = std::any_of(score.reasons.begin(), score.reasons.end(),
                                        [](const std::string& r) { return ReasonRule(r) == kRuleHidden; });
        // The moderator's hiding goes before the stored verdict, for the shown word alone: the
        // counts for the note below still go by the stored verdict.
        line.verdict = hidden ? "hidden" : VerdictName(score.verdict);
        line.plainReason = PlainReason(score.verdict, score.reasons);
        line.rank = score.rank;
        flagged += score.verdict == StoredVerdict::Flagged;
        rejected += score.verdict == StoredVerdict::Rejected;
        page.lines.push_back(std::move(line));
    }
    // Three new results, one of them flagged by two rules, give
    // stored_3_flagged_1_rejected_0_rules_outlier+top; the set sorts the rules and drops repeats.
    // Underscores stand for spaces because the request log writes the note as one word and would
    // escape them.
    std::string note = std::string(outcome.repost ? "repost" : "stored") + "_" + std::to_string(outcome.scores.size()) +
                       "_flagged_" + std::to_string(flagged) + "_rejected_" + std::to_string(rejected);
    // The first rule is led in by "_rules_" and later ones by "+"; without rules the note ends
    // after the counts.
    const char* joiner = "_rules_";
    for (const std::string& rule : rules) {
        note += joiner + rule;
        joiner = "+";
    }
    return Html(200, RenderAnswerPage(page), "post", note);
}

// Forgiving where ApiScores is strict: a query that does not parse, an unknown period or a bad
// page number falls back to its default, so a mistyped link still shows a list.
std::optional<HttpResponse> ScoreService::List(const GameConfig& game, const std::string& query, bool fromMemory) {
    const auto fields = FormFields::Parse(query).value_or(FormFields());
    const auto period = PeriodFromText(fields.First("period").value_or("all")).value_or(BoardPeriod::All);
    // Both "abc" and "0" become page 1, which keeps the offset below from going negative.
    const std::int64_t pageNumber = std::max<std::int64_t>(1, SmallNumber(fields.First("page").value_or("1")).value_or(1));
    // One reading for all modes, so a change of day during the loop cannot give the tables
    // different periods.
    const std::int64_t now = clock_();

    ListPage page;
    page.gameName = game.name;
    page.homeUrl = config_.homeUrl;
    page.periodName = period == BoardPeriod::All ? "of all time" : period == BoardPeriod::Week ? "this week" : "today";
    const std::pair<const char*, BoardPeriod> periods[] = {
        {"All time", BoardPeriod::All}, {"This week", BoardPeriod::Week}, {"Today", BoardPeriod::Day}};
    // The current period gets an empty link, which RenderListPage draws in bold. The other links
    // carry no page number and so begin at page 1.
    for (const auto& [title, value] : periods)
        page.periodLinks.emplace_back(title, value == period ? std::string() : game.listPath + "?period=" + PeriodText(value));
    bool more = false;
    try {
        for (std::size_t mode = 0; mode < game.modes.size(); ++mode) {
            BoardQuery boardQuery;
            boardQuery.game = game.name;
            boardQuery.mode = static_cast<std::int32_t>(mode);
            boardQuery.period = period;
            boardQuery.nowUtc = now;
            boardQuery.limit = kListPageSize;
            // Page 3 skips 2 * 20 = 40 entries.
            boardQuery.offset = (pageNumber - 1) * kListPageSize;
            const std::optional<Board> board = ReadBoard(boardQuery, fromMemory);
            // One board that memory cannot give drops the whole page, so a list is never sent with
            // a mode left out.
            if (!board) return std::nullopt;
            ListTable table;
            table.modeName = game.modes[mode];
            table.total = board->total;
            for (const BoardEntry& entry : board->entries)
                table.rows.push_back({entry.rank, entry.name, entry.points, DateText(entry.receivedUtc)});
            // With 45 players, page 2 ends at 40 and has a next page, while page 3 would reach 60
            // and has none. One mode with more entries is enough, as the modes share the page
            // number.
            more = more || boardQuery.offset + kListPageSize < board->total;
            page.tables.push_back(std::move(table));
        }
    } catch (const StoreError& error) {
        metrics_.CountDatabaseError();
        return RetrySoon(DatabaseError(
            Html(503, RenderErrorPage(503, "PLEASE TRY AGAIN LATER", "The high-score list cannot be read just now.", ""),
                 "list"),
            error));
    }
    // The ampersand stays raw here, because RenderListPage escapes the links when it draws them.
    const std::string base = game.listPath + "?period=" + PeriodText(period) + "&page=";
    if (pageNumber > 1) page.previousLink = base + std::to_string(pageNumber - 1);
    if (more) page.nextLink = base + std::to_string(pageNumber + 1);
    return Html(200, RenderListPage(page), "list");
}

// The length is tested before the segments are indexed. Refusals and store failures come back as
// JSON too, so a client of the API can parse these answers the same way.
std::optional<HttpResponse> ScoreService::Api(const std::vector<std::string>& segments, const std::string& query,
                                              bool fromMemory) {
    // segments: api v1 games <game> scores | api v1 games <game> players <uid>
    if (segments.size() < 5 || segments[2] != "games")
        return JsonError(404, "not_found", "no such API address");
    const GameConfig* game = nullptr;
    for (const GameConfig& candidate : config_.games)
        if (candidate.name == segments[3]) game = &candidate;
    if (!game) return JsonError(404, "unknown_game", "no game of that name is configured");
    try {
        if (segments.size() == 5 && segments[4] == "scores") return ApiScores(*game, query, fromMemory);
        if (segments.size() == 6 && segments[4] == "players") {
            // A player's record comes from two store reads that have no form from memory, so the
            // request is handed back for Handle.
            if (fromMemory) return std::nullopt;
            return ApiPlayer(*game, segments[5]);
        }
    } catch (const StoreError& error) {
        // Covers both kinds of API request, so their methods let a StoreError pass through to
        // here.
        metrics_.CountDatabaseError();
        return RetrySoon(DatabaseError(JsonError(503, "database_error", "the database does not answer"), error));
    }
    return JsonError(404, "not_found", "no such API address");
}

// Checks each parameter and answers 400 with a code of its own instead of guessing; a missing
// parameter gets its default, which is mode 0, all time, 10 entries from offset 0.
std::optional<HttpResponse> ScoreService::ApiScores(const GameConfig& game, const std::string& query,
                                                    bool fromMemory) {
    const auto fields = FormFields::Parse(query);
    if (!fields) return JsonError(400, "bad_query", "the query is not valid");
    BoardQuery boardQuery;
    boardQuery.game = game.name;
    const std::string modeText = fields->First("mode").value_or("0");
    // A number within the game's modes is taken as an index; anything else is looked up as a
    // mode's name. With three modes, "1" is the second mode, while "7" is refused unless a mode
    // bears that name.
    if (const auto number = SmallNumber(modeText); number && *number < static_cast<std::int64_t>(game.modes.size())) {
        boardQuery.mode = static_cast<std::int32_t>(*number);
    } else {
        const auto named = std::find(game.modes.begin(), game.modes.end(), modeText);
        if (named == game.modes.end()) return JsonError(400, "bad_mode", "mode must be a mode's number or name");
        boardQuery.mode = static_cast<std::int32_t>(named - game.modes.begin());
    }
    const auto period = PeriodFromText(fields->First("period").value_or("all"));
    if (!period) return JsonError(400, "bad_period", "period must be all, week or day");
    boardQuery.period = *period;
    const auto limit = SmallNumber(fields->First("limit").value_or("10"));
    // SmallNumber lets 0 through, so the lower bound has to be tested here.
    if (!limit || *limit < 1 || *limit > kApiMaxLimit)
        return JsonError(400, "bad_limit", "limit must be 1 to " + std::to_string(kApiMaxLimit));
    const auto offset = SmallNumber(fields->First("offset").value_or("0"));
    if (!offset) return JsonError(400, "bad_offset", "offset must be a number from 0");
    boardQuery.limit = *limit;
    boardQuery.offset = *offset;
    boardQuery.nowUtc = clock_();

    const std::optional<Board> board = ReadBoard(boardQuery, fromMemory);
    // Empty for a request from memory that has to go to the store; errors in the parameters were
    // answered before this point, without any board.
    if (!board) return std::nullopt;
    json::array entries;
    for (const BoardEntry& entry : board->entries) {
        // Carries the public player id, which is also the key for the players address of this API;
        // the UID stays out of the answer.
        entries.push_back(json::object{{"rank", entry.rank},
                                       {"result_id", entry.resultId},
                                       {"player", entry.playerId},
                                       {"name", entry.name},
                                       {"points", entry.points},
                                       {"ptime", entry.ptime},
                                       {"tstamp", entry.tstamp},
                                       {"received_utc", entry.receivedUtc}});
    }
    // Echoes the query as it was understood: the mode as a number even when it was asked by name,
    // the period in its one spelling. The total of the whole board lets a client work out further
    // offsets.
    return Json(200,
                json::object{{"game", game.name},
                             {"mode", boardQuery.mode},
                             {"mode_name", game.modes[boardQuery.mode]},
                             {"period", PeriodText(boardQuery.period)},
                             {"limit", boardQuery.limit},
                             {"offset", boardQuery.offset},
                             {"total", board->total},
                             {"entries", std::move(entries)}},
                "api");
}

// The id is a keyed hash that cannot be turned back, so the store has to look up the UID it
// belongs to. The form is checked first, which spares the store a lookup for malformed ids.
HttpResponse ScoreService::ApiPlayer(const GameConfig& game, const std::string& playerId) {
    if (!IsPlayerId(playerId)) return JsonError(400, "bad_player", "a player id is 24 lowercase hexadecimal digits");
    const std::optional<std::string> uid = store_.UidOfPlayer(playerId);
    if (!uid) return JsonError(404, "unknown_player", "no player of that id");
    // The UID is used for this read and does not go into the answer; the client sees the id it
    // asked with.
    const PlayerRecord player = store_.ReadPlayer(game.name, *uid);
    json::array names;
    for (const auto& name : player.names) names.emplace_back(name);
    json::array results;
    for (const ResultRecord& result : player.results) {
        // The state as the player may know it; the rules are the moderators'.
        const char* status = "accepted";
        // Joins two stored facts, the hiding and the review, into one public word. The starting
        // value serves Accepted; a new ShownState without a case here would be reported as
        // accepted.
        switch (ShownStateOf(result.hidden, result.review)) {
            case ShownState::Accepted: break;
            case ShownState::AwaitingReview: status = "awaiting review"; break;
            case ShownState::NotAccepted: status = "not accepted"; break;
            case ShownState::NotShown: status = "not shown"; break;
        }
        // The names of the rules that flagged a result are left out. The mode's name goes through
        // ModeName, because a kept result can have a mode outside the configured list, where
        // indexing the modes directly would overrun.
        results.push_back(json::object{{"id", result.id},
                                       {"name", result.fields.name},
                                       {"points", result.fields.points},
                                       {"mode", result.fields.mode},
                                       {"mode_name", ModeName(game, result.fields.mode)},
                                       {"status", status},
                                       // A moderator's reason for a rejection, written for the player.
                                       {"reason", result.review == ReviewState::Rejected ? result.reviewNote : ""},
                                       {"ptime", result.fields.ptime},
                                       {"tstamp", result.fields.tstamp},
                                       {"game_ver", result.gameVer},
                                       {"game_id", result.gameId},
                                       {"received_utc", result.receivedUtc}});
    }
    return Json(200,
                json::object{{"game", game.name},
                             {"player", playerId},
                             {"banned", player.banned},
                             {"names", std::move(names)},
                             {"results", std::move(results)}},
                "api");
}

}  // namespace hs::server
