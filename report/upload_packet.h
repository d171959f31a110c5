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
