// A settings text made into one safe part of a path.
#pragma once

#include <cstddef>

namespace hs {

// Copies `text` into `out` of `size` bytes (cut to size - 1 characters) as a
// single path part that stays inside the folder it is appended to: every
// '/' and '\' (and on Windows ':', which names a drive) becomes '_', and so
// does every character of a part of dots and spaces only, such as "..".
// Other text, an empty one among it, is copied as it is.
void ToPathComponent(const char* text, char* out, std::size_t size);

}  // namespace hs
