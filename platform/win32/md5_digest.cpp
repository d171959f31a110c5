// The MD5 digest through the Windows CryptoAPI (the base provider, with no
// key container).
#include <windows.h>
#include <wincrypt.h>

#include "platform/win32/win32_platform.h"

namespace hs {

bool SystemServices::Md5(const void* data, std::size_t size, unsigned char digest[16]) {
    HCRYPTPROV provider = 0;
    if (!CryptAcquireContextA(&provider, nullptr, nullptr, PROV_RSA_FULL, CRYPT_VERIFYCONTEXT))
        return false;
    bool ok = false;
    HCRYPTHASH hash = 0;
    if (CryptCreateHash(provider, CALG_MD5, 0, 0, &hash)) {
        // CryptHashData takes a 32-bit length: feed larger inputs in pieces.
        const BYTE* in = static_cast<const BYTE*>(data);
        ok = true;
        while (ok && size != 0) {
            const DWORD piece = size > 0x40000000u ? 0x40000000u : static_cast<DWORD>(size);
            ok = CryptHashData(hash, in, piece, 0) != FALSE;
            in += piece;
            size -= piece;
        }
        DWORD length = 16;
        ok = ok && CryptGetHashParam(hash, HP_HASHVAL, digest, &length, 0) && length == 16;
        CryptDestroyHash(hash);
    }
    CryptReleaseContext(provider, 0);
    return ok;
}

}  // namespace hs
