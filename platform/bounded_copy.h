// Copies a text into a caller's buffer only when it fits whole. Unlike the
// library's CopyText (frame/text_copy.h), which cuts a text to its field,
// a system answer that does not fit is refused: a cut path names another
// file.
#pragma once

#include <cstddef>
#include <cstring>

namespace hs {

// Copies `length` bytes of `text` and a terminator into `out` of `size`
// bytes; false, with `out` untouched, when they would not fit.
inline bool CopyBounded(const char* text, std::size_t length, char* out, std::size_t size) {
    if (length >= size) return false;
    std::memcpy(out, text, length);
    out[length] = '\0';
    return true;
}

inline bool CopyBounded(const char* text, char* out, std::size_t size) {
    return CopyBounded(text, std::strlen(text), out, size);
}

}  // namespace hs
