/*
 * Checks text by decoding its UTF-8 by hand, and packs reasons into one newline-separated text and
 * back.
 */
#include "server/storage/stored_text.h"

#include <cstdint>

namespace hs::server {

bool IsStorableText(std::string_view text) {
    std::size_t i = 0;
    while (i < text.size()) {
        const auto byte = static_cast<unsigned char>(text[i]);
        if (byte == 0) return false;
        if (byte < 0x80) {
            ++i;
            continue;
        }
        std::size_t length;
        std::uint32_t code;
        if ((byte & 0xE0) == 0xC0) { length = 2; code = byte & 0x1F; }
        else if ((byte & 0xF0) == 0xE0) { length = 3; code = byte & 0x0F; }
        else if ((byte & 0xF8) == 0xF0) { length = 4; code = byte & 0x07; }
        else return false;
        // A sequence cut off by the end is refused before the loop below would read past it.
        if (i + length > text.size()) return false;
        for (std::size_t k = 1; k < length; ++k) {
            const auto next = static_cast<unsigned char>(text[i + k]);
            if ((next & 0xC0) != 0x80) return false;
            code = (code << 6) | (next & 0x3F);
        }
        // The smallest code that each length may carry, indexed by the length. The bytes C0 80
        // decode to length 2 and code 0, less than 0x80, so a NUL in this longer form is refused
        // too, though its first byte is not 0.
        const std::uint32_t least[] = {0, 0, 0x80, 0x800, 0x10000};
        if (code < least[length] || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) return false;
        i += length;
    }
    return true;
}

std::string JoinReasons(const std::vector<std::string>& reasons) {
    std::string text;
    for (const std::string& reason : reasons) {
        if (!text.empty()) text += '\n';
        // A line break inside a reason becomes a space, or SplitReasons would make two reasons of
        // it.
        for (char c : reason) text += (c == '\n' || c == '\r') ? ' ' : c;
    }
    return text;
}

std::vector<std::string> SplitReasons(std::string_view text) {
    std::vector<std::string> reasons;
    while (!text.empty()) {
        const std::size_t end = text.find('\n');
        reasons.emplace_back(text.substr(0, end));
        if (end == std::string_view::npos) break;
        text.remove_prefix(end + 1);
    }
    return reasons;
}

}  // namespace hs::server
