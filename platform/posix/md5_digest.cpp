// The MD5 digest through OpenSSL's libcrypto.
#include <openssl/evp.h>

#include "platform/posix/posix_platform.h"

namespace hs {

// Hashes the whole input through one short-lived context; `digest` holds a result only when this
// returns true.
bool SystemServices::Md5(const void* data, std::size_t size, unsigned char digest[16]) {
    EVP_MD_CTX* context = EVP_MD_CTX_new();
    if (context == nullptr) return false;
    unsigned int length = 0;
    // Stops at the first failing step; size 0 skips the update, so `data` may then be null.
    const bool ok = EVP_DigestInit_ex(context, EVP_md5(), nullptr) == 1 &&
                    (size == 0 || EVP_DigestUpdate(context, data, size) == 1) &&
                    EVP_DigestFinal_ex(context, digest, &length) == 1 && length == 16;
    EVP_MD_CTX_free(context);
    return ok;
}

}  // namespace hs
