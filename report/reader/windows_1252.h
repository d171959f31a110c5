// The library's texts are 8-bit windows-1252; the server keeps UTF-8.
#pragma once

#include <string>
#include <string_view>

namespace hs::reader {

// windows-1252 text as UTF-8. The five bytes that windows-1252 leaves
// unassigned (0x81, 0x8D, 0x8F, 0x90, 0x9D) become the C1 controls of the
// same value, so that every byte string converts and none is lost.
std::string Windows1252ToUtf8(std::string_view text);

}  // namespace hs::reader
