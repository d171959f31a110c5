#include "tools/hscore/packet_check.h"

#include <algorithm>
#include <vector>

#include "platform/platform.h"
#include "report/upload_packet.h"

namespace hs::tool {

namespace {

bool IsUpperHex(char c) { return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F'); }

// Overwrites `size` bytes so that the salt does not linger in memory.
void Wipe(unsigned char* bytes, std::size_t size) {
    volatile unsigned char* p = bytes;
    while (size--) *p++ = 0;
}

}  // namespace

UploadSalt BuiltInSalt() {
    UploadSalt salt;
    CopyUploadSalt(salt.bytes);
    salt.source = "the built-in salt";
    return salt;
}

bool SaltFromText(const std::string& text, const std::string& source, UploadSalt* salt) {
    if (text.size() != kUploadSaltLength) return false;
    for (std::size_t i = 0; i < kUploadSaltLength; ++i) {
        const auto c = static_cast<unsigned char>(text[i]);
        if (c < 0x20 || c > 0x7E) return false;
        salt->bytes[i] = c;
    }
    salt->source = source;
    return true;
}

PacketCheck CheckUploadPacket(const std::string& packet, const UploadSalt& salt) {
    PacketCheck check;
    check.longEnough = packet.size() >= kDigestTextLength;
    check.digestText = packet.substr(0, kDigestTextLength);
    check.base64Text = check.longEnough ? packet.substr(kDigestTextLength) : std::string();
    check.digestWellFormed = check.longEnough;
    for (char c : check.digestText) check.digestWellFormed = check.digestWellFormed && IsUpperHex(c);

    std::vector<unsigned char> salted(kUploadSaltLength + check.base64Text.size());
    std::copy(salt.bytes, salt.bytes + kUploadSaltLength, salted.begin());
    std::copy(check.base64Text.begin(), check.base64Text.end(), salted.begin() + kUploadSaltLength);
    unsigned char digest[16];
    check.md5Failed = !Sys().Md5(salted.data(), salted.size(), digest);
    Wipe(salted.data(), kUploadSaltLength);
    if (!check.md5Failed) {
        char text[kDigestTextLength];
        WriteDigestText(digest, text);
        check.expectedDigest.assign(text, kDigestTextLength);
    }
    return check;
}

}  // namespace hs::tool
