/*
 * Builds the console's HTML by joining strings. RenderConsolePage is the frame of a page: it
 * writes the head, the menu and the notice around a body that its caller has already made into
 * HTML, and RenderLoginPage goes through it too. Text is escaped at the point where it is joined
 * in, through ShownText where control characters must be visible and through HtmlEscape alone
 * elsewhere. Nothing is kept between calls, so each page depends only on its arguments. The class
 * names written here must match the selectors in ConsoleStyleSheet.
 */
#include "server/console/console_pages.h"

#include <algorithm>

#include "server/admin/terminal_text.h"
#include "server/admin/utc_text.h"
#include "server/app/score_pages.h"

namespace hs::server {

// Works in two passes: TerminalText makes the escapes, then the loop cuts its output into escapes
// and the plain text between them. For the bytes A, 0x1B, < the first pass gives A\x1B<; the loop
// flushes A, marks the four characters \x1B, goes on at index 5 and leaves < to the last flush,
// which HTML-escapes it.
std::string ShownText(const std::string& text) {
    // TerminalText doubles every backslash of the text: a single one
    // starts an escape (\xHH or \uHHHH).
    const std::string escaped = TerminalText(text);
    std::string shown;
    shown.reserve(escaped.size());
    // The run of ordinary characters not yet HTML-escaped; flush moves it to the end of shown,
    // which holds only finished HTML.
    std::string plain;
    const auto flush = [&] {
        shown += HtmlEscape(plain);
        plain.clear();
    };
    for (std::size_t at = 0; at < escaped.size();) {
        if (escaped[at] != '\\') {
            plain += escaped[at++];
            continue;
        }
        // A backslash of the stored text stays doubled and unmarked, so a typed \x1B shows as
        // \\x1B and can't be taken for a real control character. Both characters are consumed at
        // once, or the second would be read as the start of an escape.
        if (at + 1 < escaped.size() && escaped[at + 1] == '\\') {
            plain += "\\\\";
            at += 2;
            continue;
        }
        const std::size_t length = at + 1 < escaped.size() && escaped[at + 1] == 'u' ? 6 : 4;
        // The run before the escape has to go out first to keep the order of the text.
        flush();
        shown += "<span class=\"ctl\">" + HtmlEscape(escaped.substr(at, length)) + "</span>";
        at += length;
    }
    // Text after the last escape, or all of a text without one, is still waiting in plain.
    flush();
    return shown;
}

// Splits before escaping, because ShownText would show a line feed as an escape rather than break
// the line. A carriage return before the line feed stays in its line and is shown escaped.
std::string ShownLines(const std::string& text) {
    std::string shown;
    std::size_t at = 0;
    // With <= a text that ends in a line feed gets a last empty line: for "a\n" the second round
    // starts at 2, the size, and adds just the line break. An empty text takes one round and gives
    // an empty result.
    while (at <= text.size()) {
        const std::size_t end = std::min(text.find('\n', at), text.size());
        if (at > 0) shown += "<br>";
        shown += ShownText(text.substr(at, end - at));
        at = end + 1;
    }
    return shown;
}

// Does without ShownText, whose spans would be markup inside an attribute and would change a value
// that the form sends back.
std::string AttributeText(const std::string& text) { return HtmlEscape(text); }

std::string ConsoleTime(std::int64_t utc) { return UtcText(utc) + " UTC"; }

// Belongs inside the form element it protects, since a browser posts only the fields of the form
// submitted.
std::string CsrfField(const std::string& csrf) {
    return "<input type=\"hidden\" name=\"csrf\" value=\"" + AttributeText(csrf) + "\">";
}

namespace {

// Leaves the body element open; RenderConsolePage closes it. The referrer setting keeps the
// console's addresses out of the requests made by following a link.
std::string Head(const std::string& title) {
    return "<!DOCTYPE html>\n<html lang=\"en\"><head><meta charset=\"utf-8\">"
           "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">"
           "<meta name=\"referrer\" content=\"no-referrer\">"
           "<title>" + HtmlEscape(title) + " - hscore console</title>"
           "<link rel=\"stylesheet\" href=\"/console/style.css\"></head>\n<body>\n";
}

// Puts link and text in unescaped, so they must be fixed strings, as in the menu below. The
// aria-current attribute tells a screen reader which page is open and is also what the style sheet
// underlines.
std::string MenuLink(const ConsoleFrame& frame, const char* section, const char* link, const char* text) {
    return std::string("<a href=\"") + link + "\"" + (frame.section == section ? " aria-current=\"page\"" : "") + ">" +
           text + "</a>";
}

}  // namespace

// Escapes the title and the notice itself but inserts body as it is, so the caller must have
// escaped every text in it.
std::string RenderConsolePage(const ConsoleFrame& frame, const std::string& body) {
    std::string page = Head(frame.title);
    page += "<header class=\"top\"><span class=\"brand\">hscore console</span><nav>";
    if (!frame.userName.empty()) {
        page += MenuLink(frame, "queue", "/console/queue", "Review queue");
        page += MenuLink(frame, "actions", "/console/actions", "Audit trail");
        // Decides only whether the link is in the menu, not who may open the page.
        if (frame.admin) page += MenuLink(frame, "users", "/console/users", "Accounts");
        page += MenuLink(frame, "password", "/console/password", "Password");
        // Logging out is a POST with the session's token, not a link. The nav element is closed in
        // both branches, here because the form stands beside it in the header.
        page += "</nav><form class=\"logout\" method=\"post\" action=\"/console/logout\">" + CsrfField(frame.csrf) +
                "<span class=\"who\">" + ShownText(frame.userName) + (frame.admin ? " (admin)" : " (moderator)") +
                "</span> <button type=\"submit\">Log out</button></form>";
    } else {
        page += "</nav>";
    }
    page += "</header>\n<main>\n";
    if (!frame.notice.empty()) page += "<p class=\"notice\" role=\"status\">" + HtmlEscape(frame.notice) + "</p>\n";
    page += "<h1>" + HtmlEscape(frame.title) + "</h1>\n" + body + "</main>\n</body></html>\n";
    return page;
}

// Shows the form again after a failed try: name is filled in from the argument, while the password
// field always starts empty. The limit of 64 is the one AccountNameProblem applies, but here only
// the browser keeps to it.
std::string RenderLoginPage(const std::string& loginToken, const std::string& problem, const std::string& name) {
    std::string body = "<form class=\"login\" method=\"post\" action=\"/console/login\">";
    if (!problem.empty()) body += "<p class=\"problem\" role=\"alert\">" + HtmlEscape(problem) + "</p>";
    body += "<input type=\"hidden\" name=\"login\" value=\"" + AttributeText(loginToken) +
            "\"><label>Name <input name=\"name\" autocomplete=\"username\" required maxlength=\"64\" value=\"" +
            AttributeText(name) +
            "\"></label><label>Password <input name=\"password\" type=\"password\" "
            "autocomplete=\"current-password\" required></label><button type=\"submit\">Log in</button></form>\n";
    // With userName left empty the frame has no menu and no logout form, so no session token is
    // needed; the form carries loginToken instead.
    ConsoleFrame frame;
    frame.title = "Log in";
    return RenderConsolePage(frame, body);
}

// Returns a string literal, which lives as long as the program: the caller neither frees nor
// copies it. The raw string ends only at a closing parenthesis followed by CSS and a quote, so the
// sheet's own quotes and parentheses need no escaping.
const char* ConsoleStyleSheet() {
    return R"CSS(:root { --ink: #1d2330; --muted: #5b6478; --line: #d5dae3; --back: #f5f6f9; --card: #fff;
  --accent: #1f5fbf; --good: #1d7a3a; --bad: #b3261e; --warn: #8a5a00; }
* { box-sizing: border-box; }
body { margin: 0; font: 15px/1.45 system-ui, -apple-system, "Segoe UI", Roboto, "DejaVu Sans", sans-serif;
  color: var(--ink); background: var(--back); }
a { color: var(--accent); }
header.top { display: flex; flex-wrap: wrap; align-items: center; gap: .5rem 1.25rem; padding: .6rem 1rem;
  background: #18233a; color: #fff; }
header.top a { color: #fff; text-decoration: none; padding: .2rem .1rem; }
header.top a[aria-current] { border-bottom: 2px solid #8fb5ff; }
header.top nav { display: flex; flex-wrap: wrap; gap: 1rem; flex: 1; }
.brand { font-weight: 700; letter-spacing: .02em; }
form.logout { display: flex; align-items: center; gap: .5rem; margin: 0; }
.who { color: #c9d3e6; }
main { max-width: 1240px; margin: 0 auto; padding: 1rem; }
h1 { font-size: 1.4rem; margin: .4rem 0 1rem; }
h2 { font-size: 1.1rem; margin: 1.2rem 0 .5rem; }
.notice { background: #e7f3ea; border: 1px solid #b5d9bf; padding: .5rem .75rem; border-radius: 6px; }
.problem { color: var(--bad); font-weight: 600; }
button, input, select, textarea { font: inherit; }
button { background: var(--accent); color: #fff; border: 0; border-radius: 5px; padding: .35rem .8rem; cursor: pointer; }
button.good { background: var(--good); } button.bad { background: var(--bad); } button.plain { background: #5b6478; }
input, select, textarea { border: 1px solid var(--line); border-radius: 5px; padding: .3rem .45rem; background: #fff;
  max-width: 100%; }
form.login { display: grid; gap: .8rem; max-width: 22rem; background: var(--card); padding: 1.2rem;
  border: 1px solid var(--line); border-radius: 8px; }
form.login label { display: grid; gap: .25rem; }
form.filters { display: flex; flex-wrap: wrap; gap: .5rem .9rem; align-items: end; background: var(--card);
  border: 1px solid var(--line); border-radius: 8px; padding: .7rem .9rem; margin-bottom: 1rem; }
form.filters label { display: grid; gap: .15rem; font-size: .85rem; color: var(--muted); }
form.filters input, form.filters select, form.filters button { height: 2.1rem; }
form.filters a { line-height: 2.1rem; }
.count { color: var(--muted); margin: .3rem 0 .8rem; }
.entry { background: var(--card); border: 1px solid var(--line); border-radius: 8px; padding: .8rem 1rem;
  margin-bottom: .8rem; }
.entry h2 { margin: 0 0 .4rem; font-size: 1.05rem; display: flex; flex-wrap: wrap; gap: .3rem .8rem; align-items: baseline; }
.points { font-variant-numeric: tabular-nums; font-weight: 700; }
.tag { display: inline-block; font-size: .8rem; border-radius: 999px; padding: .05rem .55rem; background: #eef1f6;
  color: var(--muted); }
.tag.pending { background: #fff3d6; color: var(--warn); } .tag.accepted { background: #e2f3e6; color: var(--good); }
.tag.rejected, .tag.banned { background: #fbe4e2; color: var(--bad); }
.name { font-family: ui-monospace, "DejaVu Sans Mono", monospace; background: #f1f3f7; padding: 0 .3rem;
  border-radius: 4px; word-break: break-all; }
.ctl { color: var(--bad); background: #fde8e6; border-radius: 3px; padding: 0 .1rem; font-family: ui-monospace, monospace; }
.facts { display: grid; grid-template-columns: repeat(auto-fit, minmax(16rem, 1fr)); gap: .3rem 1.2rem; margin: .3rem 0; }
.facts div { min-width: 0; }
.facts b { color: var(--muted); font-weight: 600; margin-right: .3rem; }
ul.reasons { margin: .3rem 0; padding-left: 1.2rem; }
ul.reasons code { font-weight: 700; }
code { font-family: ui-monospace, "DejaVu Sans Mono", monospace; word-break: break-all; }
.scroll { overflow-x: auto; }
table { border-collapse: collapse; width: 100%; background: var(--card); }
th, td { text-align: left; padding: .35rem .55rem; border-bottom: 1px solid var(--line); vertical-align: top; }
th { font-size: .85rem; color: var(--muted); font-weight: 600; }
td.num { text-align: right; font-variant-numeric: tabular-nums; }
.decisions { display: grid; grid-template-columns: repeat(auto-fit, minmax(17rem, 1fr)); gap: .8rem; }
.decisions form { background: var(--card); border: 1px solid var(--line); border-radius: 8px; padding: .8rem;
  display: grid; gap: .5rem; align-content: start; }
.decisions label { display: grid; gap: .2rem; font-size: .9rem; }
.decisions.one { max-width: 30rem; }
dl.fields { display: grid; grid-template-columns: max-content 1fr; gap: .2rem .9rem; background: var(--card);
  border: 1px solid var(--line); border-radius: 8px; padding: .7rem .9rem; }
dl.fields dt { color: var(--muted); } dl.fields dd { margin: 0; min-width: 0; }
section.evidence { margin: 1rem 0; }
details.every { margin: 1.2rem 0; }
details.every summary { font-size: 1.1rem; font-weight: 700; cursor: pointer; margin-bottom: .5rem; }
section.evidence svg { max-width: 100%; height: auto; }
@media (max-width: 640px) {
  main { padding: .6rem; }
  dl.fields { grid-template-columns: 1fr; } dl.fields dd { margin-bottom: .4rem; }
  header.top { gap: .4rem .8rem; }
}
)CSS";
}

}  // namespace hs::server
