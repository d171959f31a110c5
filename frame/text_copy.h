// Bounded copies into fixed-size text fields: the settings record here in
// frame/ and the names of the score table in score/ use them. They live in
// frame/, the lowest layer of the library, which score/ builds on. (The
// platform layer cannot include frame/; its copy of a system answer into a
// caller's buffer is platform/bounded_copy.h, which refuses a text
// that does not fit instead of cutting it.)
#pragma once

#include <cstddef>

namespace hs {

// Copies `source` (null counts as empty) into `dest` of `size` bytes, cut to
// size - 1 characters and always terminated.
void CopyText(char* dest, std::size_t size, const char* source);

// Copies at most `size` characters of `source` (null counts as empty) into
// the field and pads the rest with zero bytes; a text of `size` characters
// or more fills the field with no terminator.
void CopyField(char* field, std::size_t size, const char* source);

// Length of the text in a field of `size` bytes that may lack a terminator.
std::size_t FieldLength(const char* field, std::size_t size);

}  // namespace hs
