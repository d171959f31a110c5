// The salt of the upload digest: a key of the library shared with the score
// server. It is hashed, never written anywhere.
#pragma once

#include <cstddef>

namespace hs {

constexpr std::size_t kUploadSaltLength = 10;

// Copies the salt's bytes (no terminator) to `out`.
void CopyUploadSalt(unsigned char* out);

}  // namespace hs
