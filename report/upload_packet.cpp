/*
 * Turns a score report into the text that is uploaded, with the Base64 writer and a strict reader
 * for it. BuildUploadPacket goes in a fixed order: compress, encode behind the room kept for the
 * digest text, hash salt and text in place, write the digest text over the salt, hand the buffer
 * to the page. Lengths are worked out in 64 bits and checked before they are narrowed, and a
 * failure on the way returns false after the page's former packet was dropped. The packet path
 * does not use DecodeBase64, which accepts just what EncodeBase64 writes.
 */
#include "report/upload_packet.h"

#include <zlib.h>

#include <cstring>
#include <limits>
#include <memory>
#include <new>

#include "platform/platform.h"
#include "report/page_data.h"
#include "report/upload_salt.h"

namespace hs {

namespace {

constexpr char kBase64Alphabet[] =
    "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// zlib's bound (compressBound), written out in 64 bits so that it holds for
// any 32-bit length whatever the width of zlib's uLong.
std::uint64_t ZlibBound(std::uint64_t n) { return n + (n >> 12) + (n >> 14) + (n >> 25) + 13; }

// Overwrites `size` bytes so that the salt does not linger in memory.
void Wipe(unsigned char* bytes, std::size_t size) {
    // Volatile keeps these stores: a compiler may drop plain ones to memory that is freed or
    // overwritten without being read.
    volatile unsigned char* p = bytes;
    while (size--) *p++ = 0;
}

}  // namespace

int ZlibCompress(unsigned char* dest, unsigned long* destLength, const unsigned char* source,
                 unsigned long sourceLength) {
    uLongf length = *destLength;
    // On entry length is the room in dest. It is copied back whatever the result, so the caller
    // must look at the result first.
    const int result = compress(dest, &length, source, sourceLength);
    *destLength = length;
    return result;
}

std::uint64_t CompressionBufferSize(std::uint32_t reportLength) {
    const std::uint64_t n = reportLength;
    const std::uint64_t size = n * 120 / 100 + 12;
    // The bound decides for tiny reports: 4 bytes give 4 + 12 = 16 against a bound of 17. From 10
    // bytes on the first formula is larger, 24 against 23.
    const std::uint64_t bound = ZlibBound(n);
    return size > bound ? size : bound;
}

// Rounds up to whole groups: 3 bytes give 5 / 3 * 4 = 4 characters, 4 bytes give 6 / 3 * 4 = 8,
// and none give 0.
std::uint64_t Base64Length(std::uint64_t length) { return (length + 2) / 3 * 4; }

void EncodeBase64(const unsigned char* in, std::size_t length, char* out) {
    std::size_t i = 0;
    // Comparing what is left cannot wrap, as i never passes length. The bytes 4D 61 6E become the
    // sextets 19, 22, 5 and 46, written "TWFu".
    for (; length - i >= 3; i += 3) {
        const unsigned b0 = in[i], b1 = in[i + 1], b2 = in[i + 2];
        *out++ = kBase64Alphabet[b0 >> 2];
        *out++ = kBase64Alphabet[((b0 & 3) << 4) | (b1 >> 4)];
        *out++ = kBase64Alphabet[((b1 & 15) << 2) | (b2 >> 6)];
        *out++ = kBase64Alphabet[b2 & 63];
    }
    // A rest of one byte gives two characters and "==", a rest of two gives three and "=". The
    // unused low bits of the last character are zero, which DecodeBase64 insists on: 4D alone is
    // "TQ==".
    if (length - i == 1) {
        const unsigned b0 = in[i];
        *out++ = kBase64Alphabet[b0 >> 2];
        *out++ = kBase64Alphabet[(b0 & 3) << 4];
        *out++ = '=';
        *out++ = '=';
    } else if (length - i == 2) {
        const unsigned b0 = in[i], b1 = in[i + 1];
        *out++ = kBase64Alphabet[b0 >> 2];
        *out++ = kBase64Alphabet[((b0 & 3) << 4) | (b1 >> 4)];
        *out++ = kBase64Alphabet[(b1 & 15) << 2];
        *out++ = '=';
    }
}

namespace {

// The value of each Base64 character, -1 for every other byte.
struct SextetTable {
    signed char value[256] = {};
    constexpr SextetTable() {
        // The -1 also covers '=', so padding is refused wherever a plain character is expected.
        for (int i = 0; i < 256; ++i) value[i] = -1;
        for (int i = 0; i < 64; ++i) value[static_cast<unsigned char>(kBase64Alphabet[i])] = static_cast<signed char>(i);
    }
};
constexpr SextetTable kSextets;

// The cast matters where char is signed: a byte above 127 would otherwise index before the table.
int SextetOf(char c) { return kSextets.value[static_cast<unsigned char>(c)]; }

// Returns false in every case, so a caller can record the fault and leave in one statement. The
// fault may be null.
bool Base64Failed(Base64Fault* fault, Base64Fault::Kind kind, std::size_t position = 0,
                  char character = 0) {
    if (fault) {
        fault->kind = kind;
        fault->position = position;
        fault->character = character;
    }
    return false;
}

}  // namespace

bool DecodeBase64(const char* text, std::size_t length, unsigned char* out,
                  std::size_t* outLength, Base64Fault* fault) {
    *outLength = 0;
    // An empty text passes this test, skips both loops and decodes to zero bytes with true.
    if (length % 4 != 0) return Base64Failed(fault, Base64Fault::Length);
    std::size_t written = 0;
    // Every group but the last holds four alphabet characters.
    const std::size_t whole = length == 0 ? 0 : length - 4;
    for (std::size_t i = 0; i < whole; i += 4) {
        const int a = SextetOf(text[i]), b = SextetOf(text[i + 1]), c = SextetOf(text[i + 2]),
                  d = SextetOf(text[i + 3]);
        // Valid sextets are 0 to 63, so the OR is negative exactly when one of the four is -1. The
        // search below therefore stops inside this group. Bytes of earlier groups are already in
        // out by then, but *outLength is still 0.
        if ((a | b | c | d) < 0) {
            std::size_t k = i;
            while (SextetOf(text[k]) >= 0) ++k;
            return Base64Failed(fault, Base64Fault::Character, k, text[k]);
        }
        const unsigned value = unsigned(a) << 18 | unsigned(b) << 12 | unsigned(c) << 6 | unsigned(d);
        out[written] = static_cast<unsigned char>(value >> 16);
        out[written + 1] = static_cast<unsigned char>(value >> 8);
        out[written + 2] = static_cast<unsigned char>(value);
        written += 3;
    }
    // Runs once, for the last group, or not at all for an empty text.
    for (std::size_t i = whole; i < length; i += 4) {
        int padding = 0;
        // Only a '=' in the last place starts padding. In "TQ=A" the padding is 0, so the '=' is
        // looked up like any character and reported as a fault.
        if (text[i + 3] == '=') padding = text[i + 2] == '=' ? 2 : 1;
        int s[4] = {0, 0, 0, 0};
        for (int k = 0; k < 4 - padding; ++k) {
            s[k] = SextetOf(text[i + k]);
            if (s[k] < 0) return Base64Failed(fault, Base64Fault::Character, i + k, text[i + k]);
        }
        const unsigned value = unsigned(s[0]) << 18 | unsigned(s[1]) << 12 | unsigned(s[2]) << 6 |
                               unsigned(s[3]);
        // Without this test several texts would decode to the same bytes. "TQ==" gives 4D0000 and
        // passes, "TR==" gives 4D1000 and is refused, though both would yield the byte 4D.
        if ((padding == 2 && (value & 0xFFFF)) || (padding == 1 && (value & 0xFF)))
            return Base64Failed(fault, Base64Fault::PaddingBits);
        out[written++] = static_cast<unsigned char>(value >> 16);
        if (padding < 2) out[written++] = static_cast<unsigned char>(value >> 8);
        if (padding < 1) out[written++] = static_cast<unsigned char>(value);
    }
    *outLength = written;
    if (fault) *fault = Base64Fault{};
    return true;
}

void WriteDigestText(const unsigned char digest[16], char* out) {
    for (int i = 0; i < 16; ++i) {
        const unsigned high = digest[i] >> 4, low = digest[i] & 15;
        *out++ = static_cast<char>(high < 10 ? '0' + high : 'A' + high - 10);
        *out++ = static_cast<char>(low < 10 ? '0' + low : 'A' + low - 10);
    }
}

bool BuildUploadPacket(const unsigned char* report, std::uint32_t reportLength, PageData& page,
                       Compressor compressor) {
    // Done before any test, so no early return leaves the packet of an earlier report in the page.
    page.AdoptPacket(nullptr, 0);
    if (compressor == nullptr || (report == nullptr && reportLength != 0)) return false;

    // The compression buffer. Its size must be expressible to zlib and to
    // the allocator; on a 32-bit system a report above about 3.5 GB is not.
    const std::uint64_t capacity = CompressionBufferSize(reportLength);
    if (capacity > std::numeric_limits<unsigned long>::max() ||
        capacity > std::numeric_limits<std::size_t>::max())
        return false;
    std::unique_ptr<unsigned char[]> compressed(
        new (std::nothrow) unsigned char[static_cast<std::size_t>(capacity)]);
    if (!compressed) return false;
    unsigned long compressedLength = static_cast<unsigned long>(capacity);
    // The reported length is checked against the buffer as well, because the encoder reads that
    // many bytes from it.
    if (compressor(compressed.get(), &compressedLength, report, reportLength) != Z_OK ||
        compressedLength > capacity)
        return false;

    // With 100 compressed bytes the text has 102 / 3 * 4 = 136 characters and the packet 32 + 136
    // = 168. No terminator is added.
    const std::uint64_t textLength = Base64Length(compressedLength);
    const std::uint64_t packetLength = kDigestTextLength + textLength;
    if (packetLength > std::numeric_limits<std::uint32_t>::max() ||
        packetLength > std::numeric_limits<std::size_t>::max())
        return false;
    std::unique_ptr<unsigned char[]> packet(
        new (std::nothrow) unsigned char[static_cast<std::size_t>(packetLength)]);
    if (!packet) return false;
    unsigned char* text = packet.get() + kDigestTextLength;
    EncodeBase64(compressed.get(), compressedLength, reinterpret_cast<char*>(text));
    compressed.reset();

    // The digest is over the salt followed by the Base64 text. The salt is
    // put in the room of the digest text just before the Base64 text, so the
    // two are hashed as one run, and the digest text then replaces it.
    unsigned char* salted = text - kUploadSaltLength;
    CopyUploadSalt(salted);
    unsigned char digest[16];
    const bool hashed =
        Sys().Md5(salted, kUploadSaltLength + static_cast<std::size_t>(textLength), digest);
    // The salt lies in bytes 22 to 31 of the packet. It is wiped before the result is looked at,
    // so a failed digest does not free a buffer that still holds it.
    Wipe(salted, kUploadSaltLength);
    if (!hashed) return false;
    WriteDigestText(digest, reinterpret_cast<char*>(packet.get()));

    // The page takes over the buffer here. Until this line the unique_ptr frees it on each
    // failure.
    page.AdoptPacket(packet.release(), static_cast<std::uint32_t>(packetLength));
    return true;
}

}  // namespace hs
