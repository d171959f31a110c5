/*
 * Formats the texts, numbers, durations and ids that go into the pictures. Coordinates pass
 * through SvgNumber, which ShortNumber also uses for its digits, so both share its rounding and
 * its decimal point.
 */
#include "server/evidence/svg_text.h"

#include <cmath>
#include <cstdio>

#include "server/admin/terminal_text.h"
#include "server/app/score_pages.h"

namespace hs::server {

// The order matters: control characters are made visible first, then the result, with whatever
// that step wrote, is escaped for HTML.
std::string SvgText(const std::string& text) { return HtmlEscape(TerminalText(text)); }

std::string SvgNumber(double value) {
    if (!std::isfinite(value)) value = 0;
    const double rounded = std::round(value * 10) / 10;
    char buffer[48];
    // Whole values lose their decimal, 300.04 giving "300" and 12.34 "12.3". A small negative such
    // as -0.04 rounds to minus zero, which is written as "0" rather than "-0".
    if (rounded == std::floor(rounded))
        std::snprintf(buffer, sizeof buffer, "%.0f", rounded == 0 ? 0.0 : rounded);
    else
        std::snprintf(buffer, sizeof buffer, "%.1f", rounded);
    // A locale that writes a decimal comma would make two numbers of one.
    for (char* c = buffer; *c; ++c)
        if (*c == ',') *c = '.';
    return buffer;
}

std::string GroupedNumber(std::int64_t value) {
    const bool negative = value < 0;
    // The magnitude of the most negative value still fits an unsigned one.
    std::uint64_t magnitude = negative ? 0 - static_cast<std::uint64_t>(value) : static_cast<std::uint64_t>(value);
    std::string digits = std::to_string(magnitude);
    std::string out;
    for (std::size_t i = 0; i < digits.size(); ++i) {
        // A comma goes where a multiple of three digits is left: in "1250" before the 2, with
        // three to go.
        if (i > 0 && (digits.size() - i) % 3 == 0) out += ',';
        out += digits[i];
    }
    return negative ? "-" + out : out;
}

std::string ShortNumber(double value) {
    const double size = std::abs(value);
    if (size >= 1e9) return SvgNumber(value / 1e9) + "G";
    if (size >= 1e6) return SvgNumber(value / 1e6) + "M";
    // Values below 10,000 stay whole, so 2500 is "2500" and 12000 is "12k".
    if (size >= 1e4) return SvgNumber(value / 1e3) + "k";
    return SvgNumber(value);
}

std::string DurationText(std::int64_t tenths) {
    const bool negative = tenths < 0;
    std::uint64_t left = negative ? 0 - static_cast<std::uint64_t>(tenths) : static_cast<std::uint64_t>(tenths);
    const std::uint64_t rest = left % 10;
    left /= 10;
    const std::uint64_t hours = left / 3600, minutes = left / 60 % 60, seconds = left % 60;
    char buffer[64];
    if (hours > 0)
        std::snprintf(buffer, sizeof buffer, "%llu:%02llu:%02llu", static_cast<unsigned long long>(hours),
                      static_cast<unsigned long long>(minutes), static_cast<unsigned long long>(seconds));
    else
        std::snprintf(buffer, sizeof buffer, "%llu:%02llu", static_cast<unsigned long long>(minutes),
                      static_cast<unsigned long long>(seconds));
    std::string out = buffer;
    // Tenths are cut off, not rounded, once a full second is reached: 74 gives "0:07", 4 gives
    // "0:00.4".
    if (left == 0 && rest != 0) out += "." + std::to_string(rest);
    return negative ? "-" + out : out;
}

// Works byte by byte, so a character of two bytes becomes two underscores, and different texts can
// end up as the same id.
std::string SvgId(const std::string& text) {
    std::string out = text;
    for (char& c : out) {
        const bool kept = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
                          c == '_';
        if (!kept) c = '_';
    }
    return out.empty() ? "_" : out;
}

}  // namespace hs::server
