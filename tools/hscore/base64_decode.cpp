#include "tools/hscore/base64_decode.h"

#include <utility>

namespace hs::tool {

namespace {

int SextetOf(char c) {
    if (c >= 'A' && c <= 'Z') return c - 'A';
    if (c >= 'a' && c <= 'z') return c - 'a' + 26;
    if (c >= '0' && c <= '9') return c - '0' + 52;
    if (c == '+') return 62;
    if (c == '/') return 63;
    return -1;
}

// A character for a message: 'c' when printable, else its byte value.
std::string CharacterWords(char c) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte > 0x20 && byte < 0x7F) return std::string("'") + c + "'";
    static const char kHex[] = "0123456789ABCDEF";
    return std::string("byte 0x") + kHex[byte >> 4] + kHex[byte & 15];
}

std::optional<std::vector<unsigned char>> Fail(std::string* problem, std::string why) {
    if (problem) *problem = std::move(why);
    return std::nullopt;
}

}  // namespace

std::optional<std::vector<unsigned char>> DecodeBase64(const std::string& text,
                                                       std::string* problem) {
    if (text.size() % 4 != 0)
        return Fail(problem, "its length " + std::to_string(text.size()) +
                                 " is not a multiple of four (truncated?)");
    std::vector<unsigned char> bytes;
    bytes.reserve(text.size() / 4 * 3);
    for (std::size_t i = 0; i < text.size(); i += 4) {
        const bool last = i + 4 == text.size();
        int padding = 0;
        if (last && text[i + 3] == '=') padding = text[i + 2] == '=' ? 2 : 1;
        int s[4] = {0, 0, 0, 0};
        for (int k = 0; k < 4 - padding; ++k) {
            s[k] = SextetOf(text[i + k]);
            if (s[k] < 0)
                return Fail(problem, "it holds " + CharacterWords(text[i + k]) + " at position " +
                                         std::to_string(i + k));
        }
        const unsigned value = unsigned(s[0]) << 18 | unsigned(s[1]) << 12 | unsigned(s[2]) << 6 |
                               unsigned(s[3]);
        if ((padding == 2 && (value & 0xFFFF)) || (padding == 1 && (value & 0xFF)))
            return Fail(problem, "its padding bits are not zero");
        bytes.push_back(static_cast<unsigned char>(value >> 16));
        if (padding < 2) bytes.push_back(static_cast<unsigned char>(value >> 8));
        if (padding < 1) bytes.push_back(static_cast<unsigned char>(value));
    }
    return bytes;
}

}  // namespace hs::tool
