/*
 * Splits the stat texts of a report into lines of two, three or four numbers. One template does
 * the splitting and checking, and the three public readers differ only in the number count, the
 * wording of the form and the struct they fill. Parsing is all or nothing: the first bad line
 * drops those before it.
 */
#include "report/reader/stat_lines.h"

#include <array>

#include "report/reader/decimal_field.h"
#include "report/reader/utf8_text.h"

namespace hs::reader {

namespace {

// Reads every line of `text` as N numbers separated by ':' and ended by
// ";\n", handing each line's numbers to `take`.
template <std::size_t N, typename Take>
bool ReadLines(std::string_view text, const char* form, std::string* problem, Take take) {
    std::size_t lineNumber = 0;
    while (!text.empty()) {
        ++lineNumber;
        const std::size_t end = text.find(";\n");
        // Without a terminator, end is npos and line becomes all that is left, so the message can
        // show it.
        const std::string_view line = text.substr(0, end);
        std::array<std::int32_t, N> numbers{};
        bool ok = end != std::string_view::npos;
        std::string_view rest = line;
        for (std::size_t i = 0; ok && i < N; ++i) {
            // The last number takes the whole rest of the line. In "1:2:3" read as a pair it is
            // "2:3", which ParseDecimal refuses, so surplus fields are caught without a separate
            // test.
            const std::size_t colon = i + 1 < N ? rest.find(':') : rest.size();
            ok = colon != std::string_view::npos;
            if (!ok) break;
            const auto number = ParseDecimal(rest.substr(0, colon));
            ok = number.has_value();
            if (ok) numbers[i] = *number;
            rest = colon < rest.size() ? rest.substr(colon + 1) : std::string_view();
        }
        if (!ok) {
            if (problem) {
                *problem = "line " + std::to_string(lineNumber) + " \"" + ShownText(line) +
                           "\" is not " + form + ";";
            }
            return false;
        }
        // Reached only with all N numbers read, so take never sees a half-filled line.
        take(numbers);
        text = text.substr(end + 2);
    }
    return true;
}

}  // namespace

// "3:12;\n4:1;\n" gives the pairs {3, 12} and {4, 1}. The problem pointer may be null when the
// caller wants no message.
std::optional<std::vector<HistogramPair>> ParseHistogram(std::string_view text,
                                                         std::string* problem) {
    std::vector<HistogramPair> pairs;
    if (!ReadLines<2>(text, "key:count", problem,
                      [&](const auto& n) { pairs.push_back({n[0], n[1]}); }))
        return std::nullopt;
    return pairs;
}

std::optional<std::vector<LivesLine>> ParseLivesLog(std::string_view text, std::string* problem) {
    std::vector<LivesLine> lines;
    if (!ReadLines<3>(text, "time:lives:score", problem,
                      [&](const auto& n) { lines.push_back({n[0], n[1], n[2]}); }))
        return std::nullopt;
    return lines;
}

std::optional<std::vector<LevelLine>> ParseLevelLog(std::string_view text, std::string* problem) {
    std::vector<LevelLine> lines;
    if (!ReadLines<4>(text, "level:time:lives:score", problem,
                      [&](const auto& n) { lines.push_back({n[0], n[1], n[2], n[3]}); }))
        return std::nullopt;
    return lines;
}

}  // namespace hs::reader
