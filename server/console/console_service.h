// The moderators' console, served on the admin listener only (never on the
// players' one) under /console:
//   GET  /console/login                the login form
//   POST /console/login                name, password: a session
//   POST /console/logout               ends the session on the server
//   GET  /console/queue                results awaiting review (filters:
//                                      game, mode, rule, uid; order newest
//                                      or highest)
//   GET  /console/results/ID           a result with its evidence and decisions
//   POST /console/results/ID/accept    onto the boards (note)
//   POST /console/results/ID/reject    off them, with a reason the player may see
//   POST /console/machines/UID/ban     the machine's results off the boards (note)
//   POST /console/machines/UID/unban
//   GET  /console/actions              the audit trail (filters: action,
//                                      actor, target; before: older)
//   GET  /console/users                accounts (administrators only)
//   POST /console/users/add            name, role, password
//   POST /console/users/remove         name
//   GET  /console/password             the form of a new password, every account's
//   POST /console/password             current, password, again: the account's
//                                      new password; its other sessions end
//   GET  /console/style.css
// Every page but the login form and the style sheet needs a session: a GET
// without one is sent to the login form, a POST is refused (403). Every
// POST of a session carries its CSRF token (field "csrf"); one without or
// with another is refused (403) and changes nothing. The decisions go
// through the store's moderation calls, as the admin command's do, and are
// recorded with the account's name as their actor.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "server/config/server_config.h"
#include "server/console/login_throttle.h"
#include "server/http/http_exchange.h"
#include "server/storage/console_records.h"

namespace hs::server {

class FormFields;
class ScoreStore;

class ConsoleService {
public:
    // `log` takes the console's lines for the server's log (logins, their
    // failures, logouts, account changes): never a password nor a token.
    // `clock` gives seconds since 1970 UTC (tests give their own).
    ConsoleService(const ServerConfig& config, ScoreStore& store, std::function<void(const std::string&)> log,
                   std::function<std::int64_t()> clock = nullptr);

    // Whether the request's path is the console's ("/console" and below).
    static bool IsConsolePath(const std::string& target);

    // Safe from many threads at once; blocks on the database.
    HttpResponse Handle(const HttpRequest& request);

private:
    struct Session {
        ConsoleUser user;
        std::string token;
        std::string csrf;
    };

    HttpResponse Route(const HttpRequest& request, const std::string& path, const std::string& query);
    std::optional<Session> SessionOf(const HttpRequest& request);
    HttpResponse LoginForm(const std::string& problem, const std::string& name, unsigned status);
    HttpResponse Login(const HttpRequest& request);
    HttpResponse Logout(const Session& session, const HttpRequest& request);
    HttpResponse Decide(const Session& session, const std::string& path, const FormFields& form);
    HttpResponse Accounts(const Session& session, const std::string& path, const FormFields& form);
    HttpResponse ChangePassword(const Session& session, const HttpRequest& request, const FormFields& form);

    const ServerConfig& config_;
    ScoreStore& store_;
    std::function<void(const std::string&)> log_;
    std::function<std::int64_t()> clock_;
    LoginThrottle throttle_;
};

}  // namespace hs::server
