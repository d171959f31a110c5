/*
 * Checks the Base64 decoder against the library's own encoder and against malformed text. Two
 * helpers wrap the raw buffer interface: one encodes into a string, the other decodes into a
 * vector or puts the reported fault into words. The refusal table compares those words, so it
 * checks the kind and the position of a fault as well as the refusal.
 */
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "report/upload_packet.h"

namespace hs {
namespace {

// The decoder's answer with its fault in words, as the packet reader words it.
std::optional<std::vector<unsigned char>> DecodeBase64(const std::string& text, std::string* problem) {
    // The capacity is computed from the text length alone, before any padding is seen. The decoder
    // reports the real length, and the vector is cut to it below.
    std::vector<unsigned char> bytes(Base64DecodedCapacity(text.size()));
    std::size_t length = 0;
    Base64Fault fault;
    // The qualifier is needed: inside this function the plain name finds the helper itself, which
    // hides the library's function.
    if (!hs::DecodeBase64(text.data(), text.size(), bytes.data(), &length, &fault)) {
        switch (fault.kind) {
        case Base64Fault::Length: *problem = "not a multiple of four"; break;
        case Base64Fault::PaddingBits: *problem = "padding bits are not zero"; break;
        // What remains is a misplaced character. It is shown in quotes if it is above 0x20; a
        // space or control character is shown as its hexadecimal byte, since it would be hard to
        // see in a message.
        default:
            *problem = (static_cast<unsigned char>(fault.character) > 0x20
                            ? std::string("'") + fault.character + "'"
                            : std::string("byte 0x") +
                                  "0123456789ABCDEF"[static_cast<unsigned char>(fault.character) >> 4] +
                                  "0123456789ABCDEF"[fault.character & 15]) +
                       " at position " + std::to_string(fault.position);
        }
        return std::nullopt;
    }
    bytes.resize(length);
    return bytes;
}

std::string Encode(const std::vector<unsigned char>& bytes) {
    std::string text(static_cast<std::size_t>(Base64Length(bytes.size())), '\0');
    EncodeBase64(bytes.data(), bytes.size(), text.data());
    return text;
}

// Every length around the padding cases, with every byte value in use:
// decoding what the library encodes gives the bytes back.
TEST(Base64DecodeTest, ReversesTheLibrarysEncoding) {
    for (std::size_t length = 0; length <= 300; ++length) {
        std::vector<unsigned char> bytes(length);
        // 37 is odd, so any 256 bytes in a row take all 256 values; adding the length shifts the
        // pattern from one round to the next.
        for (std::size_t i = 0; i < length; ++i) bytes[i] = static_cast<unsigned char>(i * 37 + length);
        std::string problem;
        const auto decoded = DecodeBase64(Encode(bytes), &problem);
        ASSERT_TRUE(decoded) << "length " << length << ": " << problem;
        EXPECT_EQ(*decoded, bytes) << "length " << length;
    }
}

// The bits left over before padding must be zero. In "eJx=" the 'x' is 49, binary 110001, and its
// low two bits are left over, so it is refused, while 'w' (110000) passes. With "==" four bits are
// left over: 'B' is 1 and fails, 'A' is 0 and passes.
TEST(Base64DecodeTest, RefusesWhatTheLibraryNeverWrites) {
    const struct {
        const char* text;
        const char* problem;
    } cases[] = {
        {"eJw", "not a multiple of four"},            // truncated
        {"eJwrSS0uUQIA", nullptr},                    // sound, for contrast
        {"eJw-SS0u", "'-' at position 3"},           // URL-safe alphabet
        {"eJw SS0u", "byte 0x20 at position 3"},     // white space inside
        {"eJ==SS0u", "'=' at position 2"},           // padding before the end
        {"eJw=", nullptr},
        {"eJx=", "padding bits are not zero"},       // 'x' leaves a bit set under '='
        {"eA==", nullptr},
        {"eB==", "padding bits are not zero"},
        {"====", "'=' at position 0"},
    };
    for (const auto& c : cases) {
        std::string problem;
        const auto decoded = DecodeBase64(c.text, &problem);
        // A null problem marks a text that must decode.
        if (!c.problem) {
            EXPECT_TRUE(decoded) << c.text << ": " << problem;
            continue;
        }
        EXPECT_FALSE(decoded) << c.text;
        EXPECT_NE(problem.find(c.problem), std::string::npos) << c.text << ": " << problem;
    }
}

}  // namespace
}  // namespace hs
