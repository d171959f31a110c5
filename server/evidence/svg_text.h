// Texts and numbers written into the server's SVG pictures. A picture is
// inline in an HTML page, so that what a player sent (a name) is escaped
// as the page's text is, its control characters shown as escapes.
#pragma once

#include <cstdint>
#include <string>

namespace hs::server {

// `text` for an SVG element's content or an attribute's quoted value: every
// control and bidirectional character shown escaped (\x1B, \u202E), then
// '&', '<', '>', '"' and '\'' as entities.
std::string SvgText(const std::string& text);

// A coordinate of a picture: at most one decimal ("12.5", "300"), never
// an exponent, whatever the locale.
std::string SvgNumber(double value);

// A whole number for people, its thousands apart: "36,000,000", "-1,250".
std::string GroupedNumber(std::int64_t value);

// A value short enough for an axis: "950", "12k", "1.5M", "36M".
std::string ShortNumber(double value);

// Tenths of a second as a clock shows a duration: "0:07", "12:30",
// "1:05:00"; tenths kept where they are all there is ("0:00.4").
std::string DurationText(std::int64_t tenths);

// `text` made fit for an element's id: letters, digits, '-' and '_' kept,
// anything else as '_'.
std::string SvgId(const std::string& text);

}  // namespace hs::server
