// The signature check of an upload packet: 32 uppercase hexadecimal digits
// of MD5 over the salt followed by the Base64 text, then the Base64 text.
#pragma once

#include <cstddef>
#include <string>

#include "report/upload_salt.h"

namespace hs::tool {

// The salt a packet is checked against.
struct UploadSalt {
    unsigned char bytes[kUploadSaltLength];
    std::string source;  // for messages: "built-in salt" or where it came from
};

// The salt this build of the library signs with.
UploadSalt BuiltInSalt();

// A salt given as text; false unless it is exactly kUploadSaltLength
// printable ASCII characters, as the library's salt always is.
bool SaltFromText(const std::string& text, const std::string& source, UploadSalt* salt);

struct PacketCheck {
    bool longEnough = false;     // holds at least the 32 digest digits
    bool digestWellFormed = false;  // the first 32 characters are uppercase hexadecimal
    std::string digestText;      // the packet's first 32 characters (or fewer)
    std::string base64Text;      // everything after them
    std::string expectedDigest;  // 32 uppercase digits over salt and Base64 text
    bool md5Failed = false;      // the system's MD5 provider failed

    bool DigestHolds() const {
        return longEnough && digestWellFormed && !md5Failed && digestText == expectedDigest;
    }
};

// Splits the packet and computes the digest it should carry.
PacketCheck CheckUploadPacket(const std::string& packet, const UploadSalt& salt);

}  // namespace hs::tool
