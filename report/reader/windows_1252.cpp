/*
 * Converts single-byte text to UTF-8: the leading ASCII run is copied whole, then each remaining
 * byte is looked up or taken as its own code point and encoded.
 */
#include "report/reader/windows_1252.h"

#include <cstdint>
#include <cstring>

namespace hs::reader {

namespace {

// Code points of the bytes 0x80..0x9F; the rest of windows-1252 is Latin-1.
const std::uint16_t kHighControls[32] = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
    0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F,
    0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
    0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178,
};

// Encodes in at most three bytes, enough for code points up to 0xFFFF and so for the whole table:
// 0x20AC becomes E2 82 AC.
void AppendUtf8(std::string& out, unsigned code) {
    if (code < 0x80) {
        out += static_cast<char>(code);
    } else if (code < 0x800) {
        out += static_cast<char>(0xC0 | (code >> 6));
        out += static_cast<char>(0x80 | (code & 0x3F));
    } else {
        out += static_cast<char>(0xE0 | (code >> 12));
        out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (code & 0x3F));
    }
}

}  // namespace

std::string Windows1252ToUtf8(std::string_view text) {
    // The plain ASCII start, eight bytes at a time.
    std::size_t plain = 0;
    for (; plain + 8 <= text.size(); plain += 8) {
        std::uint64_t word;
        std::memcpy(&word, text.data() + plain, 8);
        // A set top bit in one of the eight bytes ends the fast scan; the loop after it finds
        // which one.
        if (word & 0x8080808080808080u) break;
    }
    while (plain < text.size() && static_cast<unsigned char>(text[plain]) < 0x80) ++plain;
    std::string out(text.substr(0, plain));
    if (plain == text.size()) return out;
    // One input byte yields at most three output bytes, so the appends below need no further
    // allocation.
    out.reserve(text.size() + (text.size() - plain) * 2);
    for (const char c : text.substr(plain)) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte < 0x80)
            out += c;
        else if (byte < 0xA0)
            AppendUtf8(out, kHighControls[byte - 0x80]);
        else
            AppendUtf8(out, byte);
    }
    return out;
}

}  // namespace hs::reader
