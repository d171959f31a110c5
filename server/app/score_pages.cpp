/*
 * Builds complete HTML documents as strings from plain structs, with no store, clock or request in
 * reach. The renderers for answers, lists and errors put together an upper and a lower part, and
 * Page sets both into the fixed frame; a refusal is an error page whose words are chosen by
 * status. Page escapes the title but takes the two parts as finished markup, so a caller's text
 * has to be escaped once, at the point where it joins the markup, and not again later.
 */
#include "server/app/score_pages.h"

#include "server/app/page_frame.h"

namespace hs::server {

// Works byte by byte, so UTF-8 passes through whole: none of the five characters can occur inside
// a multi-byte sequence. Both kinds of quote are replaced as well, which lets the result stand
// inside an attribute. Escaping a text twice would show its entities to the reader, as the
// ampersand itself is replaced.
std::string HtmlEscape(const std::string& text) {
    std::string out;
    out.reserve(text.size());
    for (char c : text) {
        switch (c) {
            case '&': out += "&amp;"; break;
            case '<': out += "&lt;"; break;
            case '>': out += "&gt;"; break;
            case '"': out += "&quot;"; break;
            case '\'': out += "&#39;"; break;
            default: out += c;
        }
    }
    return out;
}

namespace {

// The library's frame: the 558-pixel column on the night-blue background,
// the banner, the picture with the text beside it, the row below, the footer.
std::string Page(const std::string& title, const std::string& top, const std::string& bottom) {
    // A copy, so that the shared frame text keeps its placeholder for the next page. The 7 is the
    // length of %TITLE%; a frame head without that placeholder would make replace throw
    // std::out_of_range.
    std::string head = kPageFrameHead;
    head.replace(head.find("%TITLE%"), 7, HtmlEscape(title));
    return head + top + kPageFrameMiddle + bottom + kPageFrameTail;
}

// Takes link and text unescaped and escapes both itself, so callers hand over the raw values.
std::string Button(const std::string& link, const std::string& text) {
    return "            <div align=\"center\"><a href=\"" + HtmlEscape(link) +
           "\" class=\"buttongreen2\" style=\"text-decoration: none\">" + HtmlEscape(text) + "</a></div>\n";
}

// Alternating row colours, as on the send page.
const char* RowColour(std::size_t row) { return row % 2 ? "#E1E8D6" : "#EFF5E4"; }

}  // namespace

// Draws one table row per line, in the order given. The flagged lines are counted before anything
// is drawn, because the sentence about the review stands above the table.
std::string RenderAnswerPage(const AnswerPage& page) {
    std::size_t flagged = 0;
    for (const AnswerLine& line : page.lines) flagged += line.verdict == "flagged";
    std::string top = "            <h1>YOUR HIGHSCORE IS RECEIVED</h1>\n            <p>";
    top += page.repost ? "These results of " + HtmlEscape(page.gameName) + " were received before; here they are again."
                       : "Thank you! Your results of " + HtmlEscape(page.gameName) + " have been received.";
    if (flagged)
        top += " Results awaiting review stay off the online list until a moderator has looked at them.";
    top += "</p>\n" + Button(page.listLink, "Online highscores");

    std::string table =
        "            <table width=\"522\" border=\"0\" align=\"center\" cellpadding=\"0\" cellspacing=\"0\" "
        "id=\"results\">\n              <tr bgcolor=\"#E1E8D6\">\n                <th class=\"hsitem\">Nickname</th>\n";
    // The same flag decides the cell in the rows below; the two must change together, or the cells
    // slide under the wrong headings.
    if (page.showModes) table += "                <th class=\"hsitem\">Game Mode</th>\n";
    table += "                <th class=\"hsitem\">Score</th>\n                <th class=\"hsitem\">Online rank</th>\n"
             "                <th class=\"hsitem\">Verdict</th>\n              </tr>\n";
    for (std::size_t i = 0; i < page.lines.size(); ++i) {
        const AnswerLine& line = page.lines[i];
        table += std::string("              <tr bgcolor=\"") + RowColour(i + 1) + "\">\n";
        table += "                <td class=\"hsitem\">" + HtmlEscape(line.name) + "</td>\n";
        if (page.showModes) table += "                <td class=\"hsitem\" align=\"center\">" + HtmlEscape(line.modeName) + "</td>\n";
        table += "                <td class=\"hsitem\" align=\"center\">" + std::to_string(line.points) + "</td>\n";
        // A line without a rank shows a dash. Both branches are made std::string so that the
        // conditional has one type.
        table += "                <td class=\"hsitem\" align=\"center\">" +
                 (line.rank ? std::to_string(*line.rank) : std::string("&ndash;")) + "</td>\n";
        // The player's wording of the verdict. Any value other than the three tested, "rejected"
        // among them, reads as "not accepted".
        const std::string verdict = line.verdict == "accepted"  ? "accepted"
                                    : line.verdict == "flagged" ? "received, awaiting review"
                                    : line.verdict == "hidden"  ? "not shown"
                                                                : "not accepted";
        // The raw verdict becomes a CSS class beside hsitem, while the cell shows the wording
        // chosen above; renaming a verdict therefore also changes what a style sheet has to match.
        table += "                <td class=\"hsitem " + HtmlEscape(line.verdict) + "\" align=\"center\">" + verdict;
        if (!line.plainReason.empty()) table += "<br><small>" + HtmlEscape(line.plainReason) + "</small>";
        table += "</td>\n              </tr>\n";
    }
    table += "            </table>\n";
    return Page("HIGHSCORE RECEIVED", top, table);
}

// Draws a table for each mode on one page, with a single pair of previous and next links for all
// of them.
std::string RenderListPage(const ListPage& page) {
    std::string top = "            <h1>" + HtmlEscape(page.gameName) + " &ndash; ONLINE HIGHSCORES</h1>\n"
                      "            <p class=\"tabs\">";
    // An empty link marks the period being shown: it is drawn bold instead of as a link.
    for (const auto& [title, link] : page.periodLinks)
        top += link.empty() ? "<b>" + HtmlEscape(title) + "</b>"
                            : "<a href=\"" + HtmlEscape(link) + "\">" + HtmlEscape(title) + "</a>";
    top += "</p>\n            <p>The best result of every player, " + HtmlEscape(page.periodName) +
           " (UTC).</p>\n";
    if (!page.homeUrl.empty()) top += Button(page.homeUrl, "Back to the portal");

    std::string tables;
    for (const ListTable& board : page.tables) {
        tables += "            <h2>" + HtmlEscape(board.modeName) + "</h2>\n"
                  "            <table width=\"522\" border=\"0\" align=\"center\" cellpadding=\"0\" "
                  "cellspacing=\"0\" class=\"board\" data-mode=\"" + HtmlEscape(board.modeName) + "\">\n"
                  "              <tr bgcolor=\"#E1E8D6\">\n                <th class=\"hsitem\">Rank</th>\n"
                  "                <th class=\"hsitem\">Nickname</th>\n                <th class=\"hsitem\">Score</th>\n"
                  "                <th class=\"hsitem\">Date</th>\n              </tr>\n";
        // An empty board keeps its header and gets one row; the colspan of 4 has to follow the
        // number of columns.
        if (board.rows.empty())
            tables += "              <tr bgcolor=\"#EFF5E4\"><td class=\"hsitem\" colspan=\"4\" align=\"center\">"
                      "No results yet.</td></tr>\n";
        for (std::size_t i = 0; i < board.rows.size(); ++i) {
            const ListRow& row = board.rows[i];
            tables += std::string("              <tr bgcolor=\"") + RowColour(i + 1) + "\">\n";
            // The rank comes with the row and is not counted here, since a later page does not
            // begin at 1.
            tables += "                <td class=\"hsitem\" align=\"center\">" + std::to_string(row.rank) + "</td>\n";
            tables += "                <td class=\"hsitem\">" + HtmlEscape(row.name) + "</td>\n";
            tables += "                <td class=\"hsitem\" align=\"center\">" + std::to_string(row.points) + "</td>\n";
            tables += "                <td class=\"hsitem\" align=\"center\">" + HtmlEscape(row.date) + "</td>\n";
            tables += "              </tr>\n";
        }
        tables += "            </table>\n";
    }
    // The paragraph is left out when there is neither link, as on a list that fits one page.
    if (!page.previousLink.empty() || !page.nextLink.empty()) {
        tables += "            <p class=\"tabs\" align=\"center\">";
        if (!page.previousLink.empty()) tables += "<a href=\"" + HtmlEscape(page.previousLink) + "\">&laquo; Previous</a>";
        if (!page.nextLink.empty()) tables += "<a href=\"" + HtmlEscape(page.nextLink) + "\">Next &raquo;</a>";
        tables += "</p>\n";
    }
    // The game's name goes in raw here, unlike in the heading above, because Page escapes its
    // title.
    return Page(page.gameName + " - ONLINE HIGHSCORES", top, tables);
}

// These pages get an empty back link: no game is known yet whose list could be offered. A status
// without its own case keeps its number but gets the words of a malformed request.
std::string RenderRefusalPage(unsigned status) {
    switch (status) {
        case 408: return RenderErrorPage(status, "TOO SLOW", "The request did not arrive in time.", "");
        case 413:
            return RenderErrorPage(status, "THE SCORE REPORT IS TOO LARGE",
                                   "The request is larger than this server takes; nothing was read or stored.", "");
        case 431: return RenderErrorPage(status, "BAD REQUEST", "The request's header is too large.", "");
        case 500: return RenderErrorPage(status, "SERVER ERROR", "The request could not be answered; nothing was stored.", "");
        default: return RenderErrorPage(status, "BAD REQUEST", "The request is not valid HTTP.", "");
    }
}

// The title is used twice, escaped here for the heading and passed raw to Page for the document's
// title. An empty backLink leaves the button out.
std::string RenderErrorPage(unsigned status, const std::string& title, const std::string& message,
                            const std::string& backLink) {
    std::string top = "            <h1>" + HtmlEscape(title) + "</h1>\n            <p>" + HtmlEscape(message) +
                      "</p>\n            <p>(HTTP status " + std::to_string(status) + ")</p>\n";
    if (!backLink.empty()) top += Button(backLink, "Online highscores");
    return Page(title, top, "");
}

}  // namespace hs::server
