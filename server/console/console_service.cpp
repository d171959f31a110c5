/*
 * Answers every request of the web console, from the login form to the moderators' decisions.
 * Handle parses the target, lets Route choose the page or action, turns exceptions into 503 or
 * 500, and puts the same protective headers on every answer. Route works as a row of gates:
 * method, style sheet and login first, then the session, then the CSRF token of a POST, then the
 * role where accounts are managed. The methods behind those gates rely on them and do not check
 * again. Successful POSTs end in a redirect, in most cases with a "done" word that the next GET
 * turns into a notice. Login and password change share one throttle, so failures in either slow
 * both.
 */
#include "server/console/console_service.h"

#include <boost/url/parse.hpp>

#include <ctime>

#include "server/admin/terminal_text.h"
#include "server/console/account_name.h"
#include "server/console/console_pages.h"
#include "server/console/password_hash.h"
#include "server/console/review_pages.h"
#include "server/console/session_token.h"
#include "server/http/form_fields.h"
#include "server/storage/machine_id.h"
#include "server/storage/score_store.h"

namespace hs::server {

namespace {

constexpr const char* kSessionCookie = "hscore_console";
// Kept apart from the session's cookie: it belongs to the login form alone, is sent only under
// /console/login, and is dropped once a login succeeds.
constexpr const char* kLoginCookie = "hscore_console_login";

// No script, nothing from elsewhere, never in a frame; forms post here only.
constexpr const char* kPolicy =
    "default-src 'none'; style-src 'self' 'unsafe-inline'; img-src 'self' data:; form-action 'self'; "
    "frame-ancestors 'none'; base-uri 'none'";

// The base of the other answers: Redirect and Refused both build on it. The content type stays at
// HttpResponse's default, so an answer that is not a page must set its own, as Redirect and the
// style sheet do.
HttpResponse Page(unsigned status, std::string body, std::string route, std::string note = {}) {
    HttpResponse response;
    response.status = status;
    response.body = std::move(body);
    response.route = std::move(route);
    response.note = std::move(note);
    return response;
}

// A 303 makes the browser fetch the new address with GET, so reloading the page reached after a
// POST does not send the form a second time.
HttpResponse Redirect(const std::string& to, std::string route, std::string note = {}) {
    HttpResponse response = Page(303, "", std::move(route), std::move(note));
    response.contentType = "text/plain; charset=utf-8";
    response.headers.emplace_back("Location", to);
    return response;
}

// The message may carry text of the request, such as the id segment of a path, so it goes through
// ShownText before it is joined to the markup. The frame gets a title only, because refusals are
// also sent before any session is known.
HttpResponse Refused(unsigned status, const std::string& title, const std::string& message, std::string note) {
    ConsoleFrame frame;
    frame.title = title;
    return Page(status,
                RenderConsolePage(frame, "<p>" + ShownText(message) + "</p><p><a href=\"/console/queue\">Review queue</a></p>"),
                "console", std::move(note));
}

// The value of a cookie of the Cookie header; empty when it has none.
std::string CookieValue(const std::string& header, const std::string& name) {
    // Walks the header pair by pair. In "a=1; hscore_console=abc" the second piece starts with a
    // space, which is cut off before the name is compared; a piece without "=" is passed over.
    std::size_t at = 0;
    while (at < header.size()) {
        std::size_t end = header.find(';', at);
        if (end == std::string::npos) end = header.size();
        std::string pair = header.substr(at, end - at);
        const std::size_t first = pair.find_first_not_of(' ');
        pair = first == std::string::npos ? "" : pair.substr(first);
        const std::size_t equals = pair.find('=');
        // The whole part before "=" must equal the name. A prefix test would take
        // hscore_console_login for hscore_console. When a name occurs twice, the first one is
        // returned.
        if (equals != std::string::npos && pair.compare(0, equals, name) == 0) {
            std::string value = pair.substr(equals + 1);
            while (!value.empty() && value.back() == ' ') value.pop_back();
            return value;
        }
        at = end + 1;
    }
    return "";
}

// A maxAge of 0 makes the browser drop the cookie, which works only with the name and path it was
// set with. HttpOnly keeps it from scripts and SameSite=Strict from requests that other sites
// start. The value is written as it is, so it must hold no semicolon.
std::string Cookie(const char* name, const std::string& value, const char* path, std::int64_t maxAge, bool secure) {
    return std::string(name) + "=" + value + "; Path=" + path + "; Max-Age=" + std::to_string(maxAge) +
           "; HttpOnly; SameSite=Strict" + (secure ? "; Secure" : "");
}

// Takes digits alone, with no sign or space. Eighteen digits are at most 999999999999999999, which
// fits in a signed 64-bit number, so stoll cannot overflow and throw here. Leading zeros are
// accepted: "007" gives 7.
std::optional<ResultId> IdOf(const std::string& text) {
    if (text.empty() || text.size() > 18 || text.find_first_not_of("0123456789") != std::string::npos)
        return std::nullopt;
    return std::stoll(text);
}

// Starts at 1 to skip the leading slash: "/console/results/42" gives console, results and 42. The
// callers compare exact counts, so the "<=" matters: a trailing slash adds an empty last segment,
// and "/console/results/42/" with its four segments is no result page.
std::vector<std::string> Segments(const std::string& path) {
    std::vector<std::string> segments;
    std::size_t at = 1;
    while (at <= path.size()) {
        const std::size_t end = std::min(path.find('/', at), path.size());
        segments.push_back(path.substr(at, end - at));
        at = end + 1;
    }
    return segments;
}

}  // namespace

// Only references to the configuration and the store are kept, so both must outlive the service.
ConsoleService::ConsoleService(const ServerConfig& config, ScoreStore& store,
                               std::function<void(const std::string&)> log, std::function<std::int64_t()> clock)
    : config_(config), store_(store), log_(std::move(log)), clock_(std::move(clock)) {
    // Calling an empty std::function throws, so missing functions are replaced here once and the
    // rest of the class calls log_ and clock_ without a test.
    if (!clock_) clock_ = [] { return static_cast<std::int64_t>(std::time(nullptr)); };
    if (!log_) log_ = [](const std::string&) {};
}

// Works on the raw target, query included. The three forms let "/console?done=ban" in and keep
// "/consoles" out, which a plain prefix test would accept.
bool ConsoleService::IsConsolePath(const std::string& target) {
    return target == "/console" || target.rfind("/console/", 0) == 0 || target.rfind("/console?", 0) == 0;
}

HttpResponse ConsoleService::Handle(const HttpRequest& request) {
    HttpResponse response;
    try {
        // The path is handed on decoded and the query still encoded. Decoding the query here would
        // turn an encoded "&" inside a value into a separator before the fields are split.
        const auto url = boost::urls::parse_origin_form(request.target);
        if (!url) {
            response = Refused(400, "Bad address", "The address is not valid.", "bad_target");
        } else {
            response = Route(request, url->path(), std::string(url->encoded_query()));
        }
    } catch (const StoreError& error) {
        // The client reads a fixed sentence. The error's own text goes into response.cause and not
        // into the page.
        response = Refused(503, "The database does not answer", "Try again in a moment.", "database_error");
        response.cause = error.what();
        response.headers.emplace_back("Retry-After", "5");
    } catch (const std::exception& error) {
        response = Refused(500, "Failure", "The console failed on this request.", "console_error");
        response.cause = error.what();
    }
    if (response.route == "unknown") response.route = "console";
    // Added after the try block, so refusals and failures carry these headers too. no-store
    // matters because the pages hold account data and CSRF tokens.
    response.headers.emplace_back("Cache-Control", "no-store");
    response.headers.emplace_back("Content-Security-Policy", kPolicy);
    response.headers.emplace_back("X-Frame-Options", "DENY");
    response.headers.emplace_back("X-Content-Type-Options", "nosniff");
    response.headers.emplace_back("Referrer-Policy", "no-referrer");
    return response;
}

// The token itself lives in the browser's cookie, and the store is asked by its hash. The CSRF
// token is derived from the session token on each request, so it needs no storage and changes with
// the session.
std::optional<ConsoleService::Session> ConsoleService::SessionOf(const HttpRequest& request) {
    const std::string token = CookieValue(request.cookie, kSessionCookie);
    // A missing or malformed cookie ends here, without a call to the database.
    if (!IsSessionToken(token)) return std::nullopt;
    ConsoleSessionLimits limits{config_.console.sessionIdleSeconds, config_.console.sessionMaxSeconds};
    auto user = store_.UseConsoleSession(SessionTokenHash(token), clock_(), limits);
    if (!user) return std::nullopt;
    return Session{*user, token, CsrfTokenOf(token)};
}

// The order of the checks is the access control. A new page placed above the session check is open
// to everyone, and a new action must stay below the CSRF check.
HttpResponse ConsoleService::Route(const HttpRequest& request, const std::string& path, const std::string& query) {
    const bool post = request.method == "POST";
    if (request.method != "GET" && !post) {
        HttpResponse response = Refused(405, "Not here", "Only GET and POST here.", "method");
        response.headers.emplace_back("Allow", "GET, POST");
        return response;
    }
    // Served before the session check because the login page is shown to visitors who have none.
    if (path == "/console/style.css" && !post) {
        HttpResponse sheet = Page(200, ConsoleStyleSheet(), "console");
        sheet.contentType = "text/css; charset=utf-8";
        return sheet;
    }
    if (path == "/console/login") return post ? Login(request) : LoginForm("", "", 200);

    const std::optional<Session> session = SessionOf(request);
    if (!session) {
        // A redirect would turn the POST into a GET and lose the form's fields without a word, so
        // the refusal is stated instead.
        if (post) return Refused(403, "Not logged in", "Log in first: this needs a session.", "no_session");
        return Redirect("/console/login", "console", "no_session");
    }
    const bool admin = session->user.role == ConsoleRole::Admin;
    ConsoleFrame frame;
    frame.userName = session->user.name;
    frame.admin = admin;
    frame.csrf = session->csrf;

    if (post) {
        const auto form = FormFields::Parse(request.body);
        // A body that does not parse and a missing field both leave this empty, and empty is
        // refused before the comparison. This one check stands in front of every action of a
        // session, logout included.
        const std::string csrf = form ? form->First("csrf").value_or("") : "";
        if (!form || csrf.empty() || !SameSecret(csrf, session->csrf))
            return Refused(403, "Refused", "This form is not one of your session's (its CSRF token is missing or wrong): "
                                           "open the page again and send it from there.", "csrf");
        if (path == "/console/logout") return Logout(*session, request);
        if (path == "/console/password") return ChangePassword(*session, request, *form);
        // Accounts does not look at the role itself, so this test must come before the call. The
        // role is not asked for logout, password changes or decisions.
        if (path.rfind("/console/users/", 0) == 0) {
            if (!admin) return Refused(403, "Administrators only", "Only an administrator manages accounts.", "not_admin");
            return Accounts(*session, path, *form);
        }
        // Every other address lands here, and Decide answers 404 to those it does not know.
        return Decide(*session, path, *form);
    }

    const auto fields = FormFields::Parse(query);
    if (!fields) return Refused(400, "Bad address", "The query is not valid.", "bad_query");
    const std::string done = fields->First("done").value_or("");
    // The words that the redirects after a POST put into "done". The query's text is only compared
    // with them and never shown, so a made-up link cannot place its own message on the page. An
    // unknown word gives no notice, and a new action needs its line here to have one.
    static const std::vector<std::pair<std::string, std::string>> kDone{
        {"accept", "Accepted: the result is on the boards."},
        {"reject", "Rejected: the result stays off the boards."},
        {"ban", "Banned: the machine's results are off the boards."},
        {"unban", "Unbanned: the machine's results are back on the boards."},
        {"user-add", "The account was added."},
        {"user-remove", "The account was removed."},
        {"password", "Your password was changed; your sessions in other browsers have ended."}};
    for (const auto& [word, text] : kDone)
        if (done == word) frame.notice = text;

    if (path == "/console" || path == "/console/") return Redirect("/console/queue", "console");
    if (path == "/console/queue") {
        frame.title = "Review queue";
        frame.section = "queue";
        return Page(200, RenderConsolePage(frame, RenderQueueBody(config_, store_, *fields)), "console");
    }
    const std::vector<std::string> segments = Segments(path);
    if (segments.size() == 3 && segments[1] == "results") {
        const auto id = IdOf(segments[2]);
        // An empty body stands for an id that does not parse as well as for a result that is not
        // there; both become the same 404.
        const std::string body = id ? RenderResultBody(config_, store_, *id, session->csrf) : "";
        if (body.empty()) return Refused(404, "No such result", "There is no result " + segments[2] + ".", "not_found");
        // IdOf has accepted this segment by now, so the title gets digits only.
        frame.title = "Result " + segments[2];
        frame.section = "queue";
        return Page(200, RenderConsolePage(frame, body), "console");
    }
    if (path == "/console/actions") {
        frame.title = "Audit trail";
        frame.section = "actions";
        return Page(200, RenderConsolePage(frame, RenderActionsBody(store_, *fields)), "console");
    }
    if (path == "/console/users") {
        // The role test among the POSTs does not cover this GET, so it is made again.
        if (!admin) return Refused(403, "Administrators only", "Only an administrator manages accounts.", "not_admin");
        frame.title = "Accounts";
        frame.section = "users";
        return Page(200, RenderConsolePage(frame, RenderUsersBody(store_, session->csrf, session->user.name)), "console");
    }
    if (path == "/console/password") {
        frame.title = "Your password";
        frame.section = "password";
        return Page(200, RenderConsolePage(frame, RenderPasswordBody(session->csrf, session->user.name)), "console");
    }
    return Refused(404, "Not found", "There is no page at this address.", "not_found");
}

// Each call makes a new token and puts it into both the form and the cookie, so in one browser the
// form shown last is the one that matches.
HttpResponse ConsoleService::LoginForm(const std::string& problem, const std::string& name, unsigned status) {
    // The form's own token, matched by a cookie: a login posted from
    // another site's page is refused.
    const std::string token = NewSessionToken();
    // Any status but 200 is noted as login_refused. Login replaces that note for a throttled try
    // and for a wrong password, so it remains for a form token that did not match.
    HttpResponse response = Page(status, RenderLoginPage(token, problem, name), "console", status == 200 ? "" : "login_refused");
    response.headers.emplace_back("Set-Cookie",
                                  Cookie(kLoginCookie, token, "/console/login", 3600, config_.console.secureCookie));
    return response;
}

// Goes from the cheapest check to the dearest: the form's token, the throttle, then the password
// hash. Only a try that passes all three starts a session.
HttpResponse ConsoleService::Login(const HttpRequest& request) {
    const auto form = FormFields::Parse(request.body);
    const std::string name = form ? form->First("name").value_or("") : "";
    const std::string password = form ? form->First("password").value_or("") : "";
    const std::string formToken = form ? form->First("login").value_or("") : "";
    const std::string cookieToken = CookieValue(request.cookie, kLoginCookie);
    // The name is whatever the client typed, so log lines written before the login has succeeded
    // use this form of it.
    const std::string shownName = TerminalText(name);
    // Without the IsSessionToken test, a request with neither field nor cookie would compare two
    // empty strings and pass.
    if (!IsSessionToken(formToken) || !SameSecret(formToken, cookieToken))
        return LoginForm("The login form had expired: log in again.", AccountNameProblem(name).empty() ? name : "", 403);

    const std::string& address = request.clientAddress;
    const std::int64_t now = clock_();
    // Asked before the account is looked up and the password hashed, so a throttled try costs no
    // hashing and its answer does not depend on the password.
    if (const std::int64_t wait = throttle_.WaitFor(address, name, now); wait > 0) {
        log_("console: login of " + shownName + " from " + address + " refused: too many failed logins, " +
             std::to_string(wait) + " s to wait");
        HttpResponse response = LoginForm("Too many failed logins: wait " + std::to_string(wait) + " seconds.", "", 429);
        response.headers.emplace_back("Retry-After", std::to_string(wait));
        response.note = "login_throttled";
        return response;
    }
    // A name that breaks the rules for names is not looked up; it is treated like one without an
    // account.
    const std::optional<ConsoleUser> user =
        AccountNameProblem(name).empty() ? store_.FindConsoleUser(name) : std::nullopt;
    // Both branches compute a hash, so the time of the answer does not show whether the account
    // exists.
    const bool good = user ? VerifyPassword(user->passwordHash, password) : VerifyNoPassword(password);
    if (!good) {
        // Counted from when the answer is known, not from the request's
        // arrival: the hash takes its time, longest on a busy machine, and
        // the wait the answer names starts with the answer.
        const auto [forName, fromAddress] = throttle_.Failed(address, name, clock_());
        log_("console: failed login for " + shownName + " from " + address + " (" + std::to_string(forName) +
             " failures for the name, " + std::to_string(fromAddress) + " from the address)");
        // The name is kept in the form whether it has an account or not: the
        // answer tells neither.
        HttpResponse response =
            LoginForm("The name or the password is wrong.", AccountNameProblem(name).empty() ? name : "", 403);
        response.note = "login_failed";
        return response;
    }
    throttle_.Succeeded(address, name);
    const std::string token = NewSessionToken();
    // The store gets the hash, the browser the token. The session is stored before the cookie is
    // written: if the store throws, Handle answers with an error and no cookie goes out.
    store_.StartConsoleSession(ConsoleSession{SessionTokenHash(token), user->id, now, now, address});
    log_("console: " + user->name + " logged in from " + address);
    HttpResponse response = Redirect("/console/queue", "console", "login");
    response.headers.emplace_back("Set-Cookie", Cookie(kSessionCookie, token, "/console",
                                                       config_.console.sessionMaxSeconds, config_.console.secureCookie));
    // An empty value with age 0 removes the login form's cookie, under the same path LoginForm
    // gave it.
    response.headers.emplace_back("Set-Cookie", Cookie(kLoginCookie, "", "/console/login", 0, config_.console.secureCookie));
    return response;
}

// A valid session is not enough here: the current password has to be proved first, and only then
// is the new one judged.
HttpResponse ConsoleService::ChangePassword(const Session& session, const HttpRequest& request, const FormFields& form) {
    const std::string current = form.First("current").value_or("");
    const std::string password = form.First("password").value_or("");
    const std::string again = form.First("again").value_or("");
    const std::string& name = session.user.name;
    const std::string& address = request.clientAddress;
    const std::int64_t now = clock_();
    // The current password is tried as a login's: its failures count
    // with the logins' of the name and the address, and wait as long.
    if (const std::int64_t wait = throttle_.WaitFor(address, name, now); wait > 0) {
        log_("console: password change of " + name + " from " + address + " refused: too many failed logins, " +
             std::to_string(wait) + " s to wait");
        HttpResponse response = Refused(429, "Not changed", "Too many failed logins: wait " + std::to_string(wait) +
                                                                " seconds.", "password_throttled");
        response.headers.emplace_back("Retry-After", std::to_string(wait));
        return response;
    }
    // Read again from the store, so the check uses the hash as it stands now. An account that has
    // vanished meanwhile is counted and answered like a wrong password.
    const std::optional<ConsoleUser> user = store_.FindConsoleUser(name);
    if (!user || !VerifyPassword(user->passwordHash, current)) {
        const auto [forName, fromAddress] = throttle_.Failed(address, name, clock_());
        log_("console: failed password change for " + name + " from " + address + " (" + std::to_string(forName) +
             " failures for the name, " + std::to_string(fromAddress) + " from the address)");
        return Refused(403, "Not changed", "The current password is wrong.", "password_wrong");
    }
    // The current password was right, so the counts are cleared before the new one is looked at; a
    // new password that is too short or mistyped does not count as a failed login.
    throttle_.Succeeded(address, name);
    std::string problem = PasswordProblem(password);
    if (problem.empty() && password != again) problem = "the new password and its repetition differ";
    if (!problem.empty()) return Refused(400, "Not changed", "Not changed: " + problem + ".", "bad_password");
    // HashPassword may throw, and it runs before the store is called, so a failure there leaves
    // the old password and the sessions as they were.
    if (!store_.SetConsolePassword(name, HashPassword(password), now, name))
        return Refused(404, "Not changed", "The account is no more.", "not_found");
    // The new password ended every session of the account, this one too:
    // this browser goes on in a new one.
    const std::string token = NewSessionToken();
    // Must follow SetConsolePassword: a session started before it would be ended with the others,
    // and the user would be logged out by their own change.
    store_.StartConsoleSession(ConsoleSession{SessionTokenHash(token), user->id, now, now, address});
    log_("console: " + name + " changed their password from " + address + "; their other sessions ended");
    HttpResponse response = Redirect("/console/password?done=password", "console", "password");
    response.headers.emplace_back("Set-Cookie", Cookie(kSessionCookie, token, "/console",
                                                       config_.console.sessionMaxSeconds, config_.console.secureCookie));
    return response;
}

HttpResponse ConsoleService::Logout(const Session& session, const HttpRequest& request) {
    // The session is ended in the store, so the token stops working even where the browser keeps
    // its cookie.
    store_.EndConsoleSession(SessionTokenHash(session.token));
    log_("console: " + session.user.name + " logged out from " + request.clientAddress);
    HttpResponse response = Redirect("/console/login", "console", "logout");
    response.headers.emplace_back("Set-Cookie", Cookie(kSessionCookie, "", "/console", 0, config_.console.secureCookie));
    return response;
}

// Acts on four-segment paths: "/console/results/42/accept" splits into console, results, 42 and
// accept. The session's user name is passed to the store as the actor, and is not taken from the
// form.
HttpResponse ConsoleService::Decide(const Session& session, const std::string& path, const FormFields& form) {
    const std::vector<std::string> segments = Segments(path);
    const std::string& actor = session.user.name;
    const std::string note = form.First("note").value_or("");
    if (segments.size() == 4 && segments[1] == "results" && (segments[3] == "accept" || segments[3] == "reject")) {
        const auto id = IdOf(segments[2]);
        const bool accept = segments[3] == "accept";
        // Only a rejection needs the note; an acceptance, a ban or an unban may leave it empty.
        if (!accept && note.empty())
            return Refused(400, "A reason, please", "A rejection needs a reason: the player may read it.", "no_reason");
        // A malformed id stops the condition before Review is called, and gets the same 404 as an
        // unknown result.
        if (!id || !store_.Review(*id, accept, actor, note))
            return Refused(404, "No such result", "There is no result " + segments[2] + ".", "not_found");
        return Redirect("/console/results/" + segments[2] + "?done=" + segments[3], "console", segments[3]);
    }
    if (segments.size() == 4 && segments[1] == "machines" && (segments[3] == "ban" || segments[3] == "unban")) {
        // From here on the normalised id is used, in the store and in the redirect, and not the
        // spelling in the address.
        const std::optional<std::string> uid = NormalMachineId(segments[2]);
        if (!uid) return Refused(400, "Not a machine", "A machine id is 32 hexadecimal digits.", "bad_uid");
        const bool ban = segments[3] == "ban";
        const bool done = ban ? store_.Ban(*uid, actor, note) : store_.Unban(*uid, actor, note);
        if (!done) return Refused(404, "Not banned", "This machine is not banned.", "not_banned");
        // The form may name the result page to return to. Only a number is taken from it, so the
        // redirect stays inside the console whatever the field holds.
        const auto back = IdOf(form.First("back").value_or(""));
        const std::string to = back ? "/console/results/" + std::to_string(*back)
                                    : "/console/queue?uid=" + *uid;
        // The queue address already has a query, so "done" joins it with "&": back=42 gives
        // "/console/results/42?done=ban", and no back gives "/console/queue?uid=...&done=ban".
        return Redirect(to + (back ? "?" : "&") + "done=" + segments[3], "console", segments[3]);
    }
    return Refused(404, "Not found", "Nothing is posted to this address.", "not_found");
}

// Expects Route to have checked the session, the CSRF token and the administrator's role.
HttpResponse ConsoleService::Accounts(const Session& session, const std::string& path, const FormFields& form) {
    const std::string name = form.First("name").value_or("");
    const std::string& actor = session.user.name;
    if (path == "/console/users/add") {
        const std::optional<ConsoleRole> role = ConsoleRoleFromName(form.First("role").value_or(""));
        const std::string password = form.First("password").value_or("");
        std::string problem = AccountNameProblem(name);
        // Only the first problem found is reported. An unknown role always leaves a problem and
        // returns below, which is what makes dereferencing role further down valid.
        if (problem.empty() && !role) problem = "the role is moderator or admin";
        if (problem.empty()) problem = PasswordProblem(password);
        if (!problem.empty()) return Refused(400, "Not added", "Not added: " + problem + ".", "bad_account");
        const std::int64_t now = clock_();
        // A name already taken is learnt from the add itself and not from a lookup before it.
        if (!store_.AddConsoleUser(ConsoleUser{0, name, *role, HashPassword(password), now, now}, actor))
            return Refused(409, "Not added", "There is an account of that name already.", "account_exists");
        log_("console: " + actor + " added the account " + name + " (" + ConsoleRoleName(*role) + ")");
        return Redirect("/console/users?done=user-add", "console", "user-add");
    }
    if (path == "/console/users/remove") {
        // The acting administrator therefore still has an account after every removal made here.
        if (name == actor) return Refused(400, "Not removed", "An administrator does not remove their own account here.", "self");
        if (!AccountNameProblem(name).empty() || !store_.RemoveConsoleUser(name, actor))
            return Refused(404, "Not removed", "There is no account of that name.", "not_found");
        log_("console: " + actor + " removed the account " + name);
        return Redirect("/console/users?done=user-remove", "console", "user-remove");
    }
    return Refused(404, "Not found", "Nothing is posted to this address.", "not_found");
}

}  // namespace hs::server
