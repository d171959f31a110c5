// Decoding of the character references of an HTML attribute value.
#pragma once

#include <string>

namespace hs::tool {

// Replaces "&amp;", "&lt;", "&gt;", "&quot;", "&apos;" and the numeric
// references "&#N;" and "&#xH;" by their characters; a numeric reference
// above 255 becomes '?'. Anything else, an unknown name or a reference
// without its ';' among them, is kept as it is.
std::string DecodeHtmlEntities(const std::string& text);

}  // namespace hs::tool
