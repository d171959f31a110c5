// The signed upload text: the MD5 digest over the salt and the Base64 text,
// as 32 uppercase hexadecimal digits, followed by the Base64 text of the
// zlib-compressed score report.
#pragma once

#include <cstddef>
#include <cstdint>

namespace hs {

struct PageData;

constexpr std::uint32_t kDigestTextLength = 32;

// Compresses `sourceLength` bytes into `dest`, whose capacity is
// *destLength on entry; on success *destLength is the compressed length.
// Returns 0 on success (zlib's Z_OK).
using Compressor = int (*)(unsigned char* dest, unsigned long* destLength,
                           const unsigned char* source, unsigned long sourceLength);

// zlib's compress at the default level.
int ZlibCompress(unsigned char* dest, unsigned long* destLength, const unsigned char* source,
                 unsigned long sourceLength);

// Capacity of the compression buffer for an n-byte report: n x 120 / 100 + 12,
// computed in 64 bits so that it cannot wrap, and never less than zlib's own
// bound for n bytes.
std::uint64_t CompressionBufferSize(std::uint32_t reportLength);

// Characters of the Base64 text of n bytes: 4 x ceil(n / 3).
std::uint64_t Base64Length(std::uint64_t length);
// Writes the Base64 text (standard alphabet, '=' padding, no line breaks)
// of `length` bytes to `out`, which holds Base64Length(length) characters.
void EncodeBase64(const unsigned char* bytes, std::size_t length, char* out);

// Why a text is not padded Base64 (standard alphabet, '=' padding to a
// multiple of four characters, nothing else), and where.
struct Base64Fault {
    enum Kind {
        None,
        Length,       // the length is not a multiple of four
        Character,    // a character outside the alphabet, or '=' before the end
        PaddingBits,  // the bits under the padding are not zero
    };
    Kind kind = None;
    std::size_t position = 0;  // of the character (Character)
    char character = 0;        // the character (Character)
};

// The most bytes that `length` Base64 characters decode to.
inline std::size_t Base64DecodedCapacity(std::size_t length) { return length / 4 * 3; }
// Decodes `length` characters of padded Base64 into `out`, which has room
// for Base64DecodedCapacity(length) bytes; *outLength is the decoded length.
// False, with *fault saying why, for any text the encoder above never
// writes: a length that is not a multiple of four, a character outside the
// alphabet, padding anywhere but at the end, or padding bits that are not
// zero.
bool DecodeBase64(const char* text, std::size_t length, unsigned char* out,
                  std::size_t* outLength, Base64Fault* fault);

// Writes the 16 digest bytes as 32 uppercase hexadecimal digits, high half
// first.
void WriteDigestText(const unsigned char digest[16], char* out);

// Builds the packet of a report and stores it in `page` (Packet and
// PacketLength). False, with no packet stored and nothing held, when the
// compression fails, a buffer cannot be allocated or the digest cannot be
// computed.
bool BuildUploadPacket(const unsigned char* report, std::uint32_t reportLength, PageData& page,
                       Compressor compressor = ZlibCompress);

}  // namespace hs
