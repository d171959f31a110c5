#include "frame/settings_parser.h"

#include <algorithm>
#include <cstddef>
#include <string>
#include <vector>

#include "platform/platform.h"

namespace hs {

namespace {

// --- UTF-16 input --------------------------------------------------------

constexpr unsigned char kUtf16MarkLow = 0xFF;
constexpr unsigned char kUtf16MarkHigh = 0xFE;
// Used when the locale names no code page.
constexpr std::uint32_t kFallbackCodePage = 1252;
// A first line "//codepage N" (any ASCII letter case) chooses the code page.
constexpr char kCodePageMarker[] = "//codepage ";
constexpr std::size_t kCodePageMarkerLength = sizeof kCodePageMarker - 1;

std::uint16_t FoldAsciiCase(std::uint16_t unit) {
    return unit >= 'A' && unit <= 'Z' ? static_cast<std::uint16_t>(unit - 'A' + 'a') : unit;
}

// `units` starts after the byte-order mark.
bool StartsWithCodePageMarker(const std::uint16_t* units, std::size_t count) {
    if (count < kCodePageMarkerLength) return false;
    for (std::size_t i = 0; i < kCodePageMarkerLength; ++i)
        if (FoldAsciiCase(units[i]) != static_cast<unsigned char>(kCodePageMarker[i])) return false;
    return true;
}

bool IsSpace(std::uint32_t unit) { return unit == ' ' || (unit >= 0x09 && unit <= 0x0D); }

// The value of a digit in bases up to 36; 36 for anything else.
unsigned DigitValue(std::uint32_t unit) {
    if (unit >= '0' && unit <= '9') return unit - '0';
    if (unit >= 'a' && unit <= 'z') return unit - 'a' + 10;
    if (unit >= 'A' && unit <= 'Z') return unit - 'A' + 10;
    return 36;
}

// Reads a number the way strtol and wcstol do with base 0 and a 32-bit long,
// as on the library's home system: leading white space, an optional sign,
// then decimal digits, or hexadecimal after "0x", or octal after a leading
// "0"; saturated to the 32-bit signed range; 0 when no digit follows. Never
// reads past `count`, so the text needs no terminator.
template <typename Unit>
std::uint32_t ReadCodePageNumber(const Unit* units, std::size_t count) {
    const auto at = [units](std::size_t i) { return static_cast<std::uint32_t>(units[i]); };
    std::size_t i = 0;
    while (i < count && IsSpace(at(i))) ++i;
    bool negative = false;
    if (i < count && (at(i) == '+' || at(i) == '-')) {
        negative = at(i) == '-';
        ++i;
    }
    unsigned base = 10;
    if (i < count && at(i) == '0') {
        base = 8;
        if (i + 2 < count && (at(i + 1) == 'x' || at(i + 1) == 'X') && DigitValue(at(i + 2)) < 16) {
            base = 16;
            i += 2;
        }
    }
    const std::uint64_t limit = negative ? 0x80000000u : 0x7FFFFFFFu;
    std::uint64_t magnitude = 0;
    for (; i < count && DigitValue(at(i)) < base; ++i)
        magnitude = std::min(limit, magnitude * base + DigitValue(at(i)));
    const auto value = static_cast<std::uint32_t>(magnitude);
    return negative ? 0u - value : value;
}

// The default code page of the user's locale; the fallback when the locale
// names none.
std::uint32_t LocaleCodePage() {
    char text[16] = {};
    if (!Sys().DefaultAnsiCodePageText(text)) return kFallbackCodePage;
    std::size_t length = 0;
    while (length < sizeof text && text[length] != '\0') ++length;
    const std::uint32_t number = ReadCodePageNumber(text, length);
    return number == 0 ? kFallbackCodePage : number;
}

// Converts a text that starts with the UTF-16 LE byte-order mark to 8-bit
// text; empty when the code page is unknown to the system.
std::string ConvertUtf16(const unsigned char* bytes, std::uint32_t length) {
    // Units after the byte-order mark; an odd last byte is ignored.
    std::vector<std::uint16_t> units(length / 2 - 1);
    for (std::size_t i = 0; i < units.size(); ++i) {
        const unsigned char* pair = bytes + 2 * (i + 1);
        units[i] = static_cast<std::uint16_t>(pair[0] | pair[1] << 8);
    }
    if (units.empty()) return {};

    std::uint32_t codePage = LocaleCodePage();
    if (StartsWithCodePageMarker(units.data(), units.size()))
        codePage = ReadCodePageNumber(units.data() + kCodePageMarkerLength,
                                      units.size() - kCodePageMarkerLength);

    const int count = static_cast<int>(units.size());
    const int needed = Sys().WideToCodePage(codePage, units.data(), count, nullptr, 0);
    if (needed <= 0) return {};
    std::string converted(static_cast<std::size_t>(needed), '\0');
    const int written = Sys().WideToCodePage(codePage, units.data(), count, &converted[0], needed);
    converted.resize(static_cast<std::size_t>(std::clamp(written, 0, needed)));
    return converted;
}

// --- entries -------------------------------------------------------------

constexpr unsigned char kBlank = ' ';
constexpr unsigned char kLineFeed = 0x0A;
constexpr unsigned char kCarriageReturn = 0x0D;
constexpr unsigned char kQuote = '"';
constexpr unsigned char kBackslash = '\\';
constexpr unsigned char kSlash = '/';

bool IsLineEnd(unsigned char c) { return c == kLineFeed || c == kCarriageReturn; }
bool IsEscape(unsigned char c) { return c == kBackslash || c == kSlash; }

void TrimTrailingBlanks(std::string& text) {
    const std::size_t end = text.find_last_not_of(static_cast<char>(kBlank));
    text.erase(end == std::string::npos ? 0 : end + 1);
}

enum class State { LineStart, Key, AfterEquals, PlainValue, QuotedValue, Escape, Comment };

void ReadEntries(const unsigned char* text, std::size_t length, EntryCallback callback,
                 void* context) {
    std::string key;
    std::string value;
    const auto deliver = [&] {
        callback(key.c_str(), value.c_str(), context);
        key.clear();
        value.clear();
    };

    State state = State::LineStart;
    for (std::size_t i = 0; i < length; ++i) {
        const unsigned char c = text[i];
        switch (state) {
        case State::LineStart:
            if (c == '#' || c == ';') {
                state = State::Comment;
            } else if (IsEscape(c) && i + 1 < length && text[i + 1] == c) {
                state = State::Comment;  // "\\" or "//"; the second byte is skipped there
            } else if (c != kBlank && !IsLineEnd(c)) {
                key.assign(1, static_cast<char>(c));
                state = State::Key;
            }
            break;
        case State::Key:
            if (IsLineEnd(c)) {
                key.clear();
                state = State::LineStart;
            } else if (c == '=') {
                TrimTrailingBlanks(key);
                state = State::AfterEquals;
            } else {
                key.push_back(static_cast<char>(c));
            }
            break;
        case State::AfterEquals:
            if (IsLineEnd(c)) {
                deliver();
                state = State::LineStart;
            } else if (c == kQuote) {
                value.clear();
                state = State::QuotedValue;
            } else if (c != kBlank) {
                value.assign(1, static_cast<char>(c));
                state = State::PlainValue;
            }
            break;
        case State::PlainValue:
            if (IsLineEnd(c)) {
                TrimTrailingBlanks(value);
                deliver();
                state = State::LineStart;
            } else {
                value.push_back(static_cast<char>(c));
            }
            break;
        case State::QuotedValue:
            if (c == kQuote) {
                deliver();
                state = State::LineStart;
            } else if (IsEscape(c)) {
                state = State::Escape;
            } else {
                value.push_back(static_cast<char>(c));
            }
            break;
        case State::Escape:
            value.push_back(static_cast<char>(c));
            state = State::QuotedValue;
            break;
        case State::Comment:
            if (IsLineEnd(c)) state = State::LineStart;
            break;
        }
    }

    // A key without "=", an unterminated quoted value and a trailing comment
    // are dropped.
    if (state == State::AfterEquals) {
        deliver();
    } else if (state == State::PlainValue) {
        TrimTrailingBlanks(value);
        deliver();
    }
}

}  // namespace

void ParseSettingsText(const void* text, std::uint32_t length, EntryCallback callback,
                       void* context) {
    const auto* bytes = static_cast<const unsigned char*>(text);
    if (length >= 2 && bytes[0] == kUtf16MarkLow && bytes[1] == kUtf16MarkHigh) {
        const std::string converted = ConvertUtf16(bytes, length);
        ReadEntries(reinterpret_cast<const unsigned char*>(converted.data()), converted.size(),
                    callback, context);
    } else {
        ReadEntries(bytes, length, callback, context);
    }
}

}  // namespace hs
