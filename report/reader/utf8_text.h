// UTF-8 texts from a report: the check that a text is valid UTF-8 (a
// character reference in the XML can name a surrogate or a code point past
// U+10FFFF, which the parser writes out as bytes that are not UTF-8), and
// a short form of a text for messages.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace hs::reader {

// True when `text` is well-formed UTF-8: no overlong forms, no surrogates,
// nothing past U+10FFFF.
bool IsValidUtf8(std::string_view text);

// At most `maxBytes` bytes of a UTF-8 text for a message, cut at a
// character boundary and followed by "..." when cut; control characters
// become spaces.
std::string ShownText(std::string_view text, std::size_t maxBytes = 40);

}  // namespace hs::reader
