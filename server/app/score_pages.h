// The server's HTML pages, in the look of the library's own pages (the same
// frame, colours, fonts and KRHSImages images, served by the server under
// /KRHSImages/): the answer to a post, the online high-score list and the
// error page. Every text from a report or a request is HTML-escaped.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace hs::server {

std::string HtmlEscape(const std::string& text);

struct AnswerLine {
    std::string name;
    std::string modeName;
    std::int32_t points = 0;
    std::string verdict;  // "accepted", "flagged", "rejected", "hidden" (by a moderator)
    std::string plainReason;  // for the player: no rule names, checksums or limits
    std::optional<std::int64_t> rank;  // all-time, in its mode
};

struct AnswerPage {
    std::string gameName;
    bool repost = false;
    bool showModes = true;  // a game of one mode hides the column
    std::vector<AnswerLine> lines;
    std::string listLink;  // the online list
};

std::string RenderAnswerPage(const AnswerPage& page);

struct ListRow {
    std::int64_t rank = 0;
    std::string name;
    std::int32_t points = 0;
    std::string date;  // UTC date received, "2026-12-31"
};

struct ListTable {
    std::string modeName;
    std::vector<ListRow> rows;
    std::int64_t total = 0;  // players on the whole board
};

struct ListPage {
    std::string gameName;
    std::string periodName;                 // "All time", "This week", "Today"
    std::vector<std::pair<std::string, std::string>> periodLinks;  // title, link ("" for the current)
    std::vector<ListTable> tables;          // one per mode
    std::string previousLink, nextLink;     // empty when there is none
    std::string homeUrl;
};

std::string RenderListPage(const ListPage& page);

// The page of a request the HTTP server refuses before any route (400, 408,
// 413, 431, ...).
std::string RenderRefusalPage(unsigned status);

// The page of a refused request: what was wrong, and where to go.
std::string RenderErrorPage(unsigned status, const std::string& title, const std::string& message,
                            const std::string& backLink);

}  // namespace hs::server
