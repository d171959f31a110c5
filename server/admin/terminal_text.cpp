/*
 * Decodes the text one UTF-8 sequence at a time and copies or escapes each as a whole. Working on
 * code points and not on bytes lets other scripts through while controls encoded in two or three
 * bytes are still caught.
 */
#include "server/admin/terminal_text.h"

#include <cstdio>

namespace hs::server {

namespace {

// The length of the UTF-8 sequence at `at` and its code point; 0 when the
// bytes there are no well-formed sequence (overlong forms and surrogates
// included).
std::size_t Sequence(const std::string& text, std::size_t at, char32_t* code) {
    const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
    const unsigned char lead = byte(at);
    std::size_t length = 0;
    // The least code point that needs this length. E0 80 AF decodes to 0x2F, below 0x800, and is
    // refused as overlong.
    char32_t value = 0, least = 0;
    if (lead < 0x80) {
        *code = lead;
        return 1;
    } else if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2, value = lead & 0x1F, least = 0x80;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3, value = lead & 0x0F, least = 0x800;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4, value = lead & 0x07, least = 0x10000;
    } else {
        return 0;
    }
    // Comes before the loop, so a sequence cut off by the end of the text is not read past it.
    if (at + length > text.size()) return 0;
    for (std::size_t i = 1; i < length; ++i) {
        if ((byte(at + i) & 0xC0) != 0x80) return 0;
        value = (value << 6) | (byte(at + i) & 0x3F);
    }
    if (value < least || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF)) return 0;
    *code = value;
    return length;
}

bool Escaped(char32_t code) {
    return code < 0x20 || (code >= 0x7F && code <= 0x9F) || code == 0x061C || code == 0x200E || code == 0x200F ||
           (code >= 0x202A && code <= 0x202E) || (code >= 0x2066 && code <= 0x2069);
}

}  // namespace

std::string TerminalText(const std::string& text) {
    std::string shown;
    shown.reserve(text.size());
    char escape[16];
    for (std::size_t at = 0; at < text.size();) {
        char32_t code = 0;
        const std::size_t length = Sequence(text, at, &code);
        // Only one byte is skipped, so a valid character right after a stray byte is still
        // decoded.
        if (length == 0) {
            std::snprintf(escape, sizeof escape, "\\x%02X", static_cast<unsigned char>(text[at]));
            shown += escape;
            ++at;
            continue;
        }
        // Doubled so that a player's literal "\x1B" cannot be mistaken for an escaped ESC.
        if (code == '\\') {
            shown += "\\\\";
        } else if (Escaped(code)) {
            std::snprintf(escape, sizeof escape, code < 0x80 ? "\\x%02X" : "\\u%04X", static_cast<unsigned>(code));
            shown += escape;
        } else {
            shown.append(text, at, length);
        }
        at += length;
    }
    return shown;
}

}  // namespace hs::server
