// The salt is given to the build (HSCORE_UPLOAD_SALT) and reaches this file
// alone, as a list of byte values.
#include "report/upload_salt.h"

#include <cstring>

#ifndef HSCORE_UPLOAD_SALT_BYTES
#error "HSCORE_UPLOAD_SALT_BYTES is set by the build from HSCORE_UPLOAD_SALT"
#endif

namespace hs {

namespace {

const unsigned char kSalt[] = {HSCORE_UPLOAD_SALT_BYTES};
static_assert(sizeof(kSalt) == kUploadSaltLength, "the salt is 10 bytes");

}  // namespace

void CopyUploadSalt(unsigned char* out) { std::memcpy(out, kSalt, kUploadSaltLength); }

}  // namespace hs
