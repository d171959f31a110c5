/*
 * Checks a byte string for well-formed UTF-8 by decoding it one character at a time, and shortens
 * UTF-8 text for messages without splitting a character; both use the same test for continuation
 * bytes.
 */
#include "report/reader/utf8_text.h"

namespace hs::reader {

namespace {

bool IsContinuation(unsigned char byte) { return (byte & 0xC0) == 0x80; }

}  // namespace

bool IsValidUtf8(std::string_view text) {
    const auto* p = reinterpret_cast<const unsigned char*>(text.data());
    const auto* end = p + text.size();
    while (p < end) {
        const unsigned char lead = *p;
        if (lead < 0x80) {
            ++p;
            continue;
        }
        std::size_t length;
        unsigned code;
        // 0xC0 and 0xC1 could only start overlong two-byte forms, so they fail here along with
        // stray continuation bytes.
        if (lead >= 0xC2 && lead <= 0xDF) {
            length = 2;
            code = lead & 0x1F;
        } else if (lead >= 0xE0 && lead <= 0xEF) {
            length = 3;
            code = lead & 0x0F;
        } else if (lead >= 0xF0 && lead <= 0xF4) {
            length = 4;
            code = lead & 0x07;
        } else {
            return false;
        }
        if (static_cast<std::size_t>(end - p) < length) return false;
        for (std::size_t i = 1; i < length; ++i) {
            if (!IsContinuation(p[i])) return false;
            code = code << 6 | (p[i] & 0x3F);
        }
        // The lead byte alone does not rule these out: E0 80 80 decodes to 0, ED A0 80 to 0xD800
        // and F4 90 80 80 to 0x110000.
        if ((length == 3 && code < 0x800) || (length == 4 && code < 0x10000) || code > 0x10FFFF ||
            (code >= 0xD800 && code <= 0xDFFF))
            return false;
        p += length;
    }
    return true;
}

std::string ShownText(std::string_view text, std::size_t maxBytes) {
    std::size_t cut = text.size();
    if (cut > maxBytes) {
        // When the first byte left out is a continuation byte, cut moves back to its lead byte,
        // which drops that character whole.
        cut = maxBytes;
        while (cut > 0 && IsContinuation(static_cast<unsigned char>(text[cut]))) --cut;
    }
    std::string shown(text.substr(0, cut));
    for (char& c : shown)
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) c = ' ';
    return cut < text.size() ? shown + "..." : shown;
}

}  // namespace hs::reader
