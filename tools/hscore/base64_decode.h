// Strict decoding of the Base64 text of an upload packet: the standard
// alphabet, '=' padding to a multiple of four characters, nothing else.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace hs::tool {

// The bytes of `text`, or nothing (with `problem` saying why) when it is not
// a padded Base64 text: a length that is not a multiple of four, a character
// outside the alphabet, padding anywhere but at the end, or padding bits
// that are not zero.
std::optional<std::vector<unsigned char>> DecodeBase64(const std::string& text,
                                                       std::string* problem);

}  // namespace hs::tool
