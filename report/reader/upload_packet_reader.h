// Reading an upload packet as the send page posts it: the digest check with
// the salt, the Base64 decoding and the bounded inflation of the report.
// Shared by the tool hscore (verify-packet) and the score server; safe to
// call from many threads at once.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "report/upload_salt.h"

namespace hs::reader {

// The salt a packet is checked against.
struct UploadSalt {
    unsigned char bytes[kUploadSaltLength] = {};
    std::string source;  // for messages: "the built-in salt" or where it came from
};

// The salt this build of the library signs with.
UploadSalt BuiltInSalt();

// A salt given as text; false unless it is exactly kUploadSaltLength
// printable ASCII characters, as the library's salt always is.
bool SaltFromText(std::string_view text, const std::string& source, UploadSalt* salt);

// Why a packet was refused, in the order the checks run.
enum class PacketError {
    None,
    Empty,            // no packet at all
    TooShort,         // fewer characters than the 32 digest digits
    DigestMalformed,  // the first 32 characters are not uppercase hexadecimal
    DigestMismatch,   // the digest does not hold with the salt
    Md5Failed,        // the digest could not be computed
    NotBase64,        // the text after the digest is not padded Base64
    NotZlib,          // the decoded bytes are not one complete zlib stream
    TooLarge,         // the report inflates past the limit
};

// A short stable name of the error ("digest_mismatch"), for logs and metrics.
const char* PacketErrorName(PacketError error);

struct UploadPacketResult {
    PacketError error = PacketError::None;
    std::string problem;         // a sentence for people; empty when read
    std::string digest;          // the packet's first 32 characters (its identity) once
                                 // they are well formed
    std::size_t base64Length = 0;    // characters after the digest
    std::size_t compressedLength = 0;  // bytes the Base64 text decodes to
    std::string report;          // the inflated report bytes (windows-1252 XML)

    bool Ok() const { return error == PacketError::None; }
};

// Checks and opens a packet. The report may inflate to at most maxInflated
// bytes: inflation stops as soon as the output passes it, so memory stays
// bounded by the limit whatever the stream claims. The problem text never
// tells the digest a packet should have carried.
UploadPacketResult ReadUploadPacket(std::string_view packet, const UploadSalt& salt,
                                    std::size_t maxInflated);

}  // namespace hs::reader
