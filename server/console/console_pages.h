// The frame and the pieces of the console's pages: server-side HTML, one
// style sheet (/console/style.css), no script. Every text that a player or
// a moderator wrote is shown through ShownText.
#pragma once

#include <cstdint>
#include <string>

namespace hs::server {

// A stored text as the console shows it: every control character, every
// bidirectional control and every byte that is not UTF-8 escaped as the
// admin command prints it (\x1B, \u202E, \\; terminal_text.h), each escape
// marked (class "ctl"), and the rest HTML-escaped.
std::string ShownText(const std::string& text);

// A text of lines (a report's logs) as ShownText, each line on its own; a
// line feed ends a line, every other control character is shown escaped.
std::string ShownLines(const std::string& text);

// A text inside an attribute's double quotes (a link, a form's value).
std::string AttributeText(const std::string& text);

// "2027-01-03 07:12:45 UTC".
std::string ConsoleTime(std::int64_t utc);

struct ConsoleFrame {
    std::string title;
    std::string userName;  // empty: no one is logged in (the login page)
    bool admin = false;    // the accounts' page is in the menu
    std::string csrf;      // the session's token for the logout form
    std::string section;   // "queue", "actions", "users", "password": marked in the menu
    std::string notice;    // a line above the page's content; empty: none
};

// A whole page: head, menu, notice and `body`.
std::string RenderConsolePage(const ConsoleFrame& frame, const std::string& body);

// The hidden field of a form's CSRF token.
std::string CsrfField(const std::string& csrf);

// The login page with its form's token; `problem` said above the form.
std::string RenderLoginPage(const std::string& loginToken, const std::string& problem, const std::string& name);

// The style sheet of every page.
const char* ConsoleStyleSheet();

}  // namespace hs::server
