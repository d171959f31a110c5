/*
 * Decodes character references in a single pass from left to right. Each '&' is offered to
 * ReadReference, and when that declines, the '&' is copied as an ordinary character. Decoded
 * output is not scanned again, so "&amp;lt;" becomes "&lt;" and not "<".
 */
#include "tools/hscore/html_entities.h"

#include <cstring>

namespace hs::tool {

namespace {

// Returns -1 for a character that is no digit in the base, which ends the digit loop in
// ReadReference.
int DigitValue(char c, int base) {
    if (c >= '0' && c <= '9') return c - '0';
    if (base == 16 && c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (base == 16 && c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// The reference starting at text[at] ('&'): its character and length, or
// false when it is not one that is decoded.
bool ReadReference(const std::string& text, std::size_t at, char* out, std::size_t* length) {
    static const struct {
        const char* name;
        char c;
    } kNamed[] = {{"&amp;", '&'}, {"&lt;", '<'}, {"&gt;", '>'}, {"&quot;", '"'}, {"&apos;", '\''}};
    for (const auto& named : kNamed) {
        const std::size_t n = std::strlen(named.name);
        // compare cuts its range at the end of the text, so a reference broken off there simply
        // does not match.
        if (text.compare(at, n, named.name) == 0) {
            *out = named.c;
            *length = n;
            return true;
        }
    }
    if (text.compare(at, 2, "&#") != 0) return false;
    std::size_t i = at + 2;
    int base = 10;
    if (i < text.size() && (text[i] == 'x' || text[i] == 'X')) {
        base = 16;
        ++i;
    }
    const std::size_t digits = i;
    unsigned long value = 0;
    for (; i < text.size() && DigitValue(text[i], base) >= 0; ++i) {
        // Growth stops once the value passes 0x10FFFF, so a long run of digits cannot overflow,
        // and the value stays above 255 and yields '?'.
        if (value <= 0x10FFFF) value = value * base + DigitValue(text[i], base);
    }
    // Refuses "&#;" for its lack of digits and "&#65" for its missing semicolon. For "&#65;" at 0,
    // i ends at 4 and the length is 5.
    if (i == digits || i >= text.size() || text[i] != ';') return false;
    *out = value <= 255 ? static_cast<char>(value) : '?';
    *length = i + 1 - at;
    return true;
}

}  // namespace

std::string DecodeHtmlEntities(const std::string& text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size();) {
        char c = 0;
        std::size_t length = 0;
        if (text[i] == '&' && ReadReference(text, i, &c, &length)) {
            out += c;
            i += length;
        } else {
            out += text[i++];
        }
    }
    return out;
}

}  // namespace hs::tool
