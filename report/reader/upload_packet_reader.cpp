/*
 * Opens an upload packet: 32 digest digits followed by Base64 text that holds a zlib stream with
 * the report. ReadUploadPacket checks the digest over salt and text first, and only then decodes
 * and inflates, so a text that does not match its digest reaches neither decoder. Each stage ends
 * the work on failure through Fail, which sets the error and a sentence and empties the report.
 * The salt comes from the caller, made by BuiltInSalt or SaltFromText.
 */
#include "report/reader/upload_packet_reader.h"

#include <openssl/evp.h>
#include <zlib.h>

#include <algorithm>
#include <climits>
#include <memory>
#include <vector>

#include "report/upload_packet.h"

namespace hs::reader {

namespace {

bool IsUpperHex(char c) { return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F'); }

// A character for a message: 'c' when printable, else its byte value.
std::string CharacterWords(char c) {
    // A space counts as unprintable here and is shown as "byte 0x20", since a quoted blank is easy
    // to overlook.
    const auto byte = static_cast<unsigned char>(c);
    if (byte > 0x20 && byte < 0x7F) return std::string("'") + c + "'";
    static const char kHex[] = "0123456789ABCDEF";
    return std::string("byte 0x") + kHex[byte >> 4] + kHex[byte & 15];
}

// Overwrites `size` bytes so that the salt does not linger in memory.
void Wipe(unsigned char* bytes, std::size_t size) {
    // Writes through a volatile pointer must be carried out; plain ones to memory that is not read
    // again could be optimized away.
    volatile unsigned char* p = bytes;
    while (size--) *p++ = 0;
}

// MD5 over the salt followed by the text, as the library signs it.
bool SaltedMd5(const UploadSalt& salt, std::string_view text, unsigned char digest[16]) {
    // Fetched once, on the first call, and kept for the life of the process. A failed fetch is
    // kept too, so every later call returns false.
    static EVP_MD* const md5 = EVP_MD_fetch(nullptr, "MD5", nullptr);
    if (!md5) return false;
    std::unique_ptr<EVP_MD_CTX, void (*)(EVP_MD_CTX*)> context(EVP_MD_CTX_new(), EVP_MD_CTX_free);
    unsigned int length = 0;
    return context && EVP_DigestInit_ex(context.get(), md5, nullptr) == 1 &&
           EVP_DigestUpdate(context.get(), salt.bytes, kUploadSaltLength) == 1 &&
           EVP_DigestUpdate(context.get(), text.data(), text.size()) == 1 &&
           EVP_DigestFinal_ex(context.get(), digest, &length) == 1 && length == 16;
}

// Compares without stopping at the first difference, so that the time taken
// tells nothing about how much of a forged digest was right.
bool SameDigest(std::string_view a, const char* b) {
    // Both sides must hold at least kDigestTextLength characters; neither needs a terminator. A
    // differing bit stays set in the sum, whatever follows.
    unsigned difference = 0;
    for (std::size_t i = 0; i < kDigestTextLength; ++i)
        difference |= static_cast<unsigned char>(a[i]) ^ static_cast<unsigned char>(b[i]);
    return difference == 0;
}

// Swapping with an empty string releases the report's buffer, where clear() would usually keep it
// allocated. The digest and the lengths already recorded stay in the result.
UploadPacketResult& Fail(UploadPacketResult& result, PacketError error, std::string problem) {
    result.error = error;
    result.problem = std::move(problem);
    std::string().swap(result.report);
    return result;
}

std::string Base64Problem(const Base64Fault& fault, std::size_t length) {
    switch (fault.kind) {
    case Base64Fault::Length:
        return "its length " + std::to_string(length) + " is not a multiple of four (truncated?)";
    case Base64Fault::Character:
        return "it holds " + CharacterWords(fault.character) + " at position " +
               std::to_string(fault.position);
    case Base64Fault::PaddingBits:
        return "its padding bits are not zero";
    case Base64Fault::None:
        break;
    }
    return "it is not Base64";
}

// Inflates one complete zlib stream that fills `compressed` exactly into
// result.report, giving up as soon as the output passes `limit`.
void Inflate(const std::vector<unsigned char>& compressed, std::size_t limit,
             UploadPacketResult& result) {
    const std::string prefix = "the digest holds but the report does not inflate: ";
    // zlib counts its input in a uInt, so a larger size would be cut by the cast below.
    if (compressed.size() > UINT_MAX)
        return void(Fail(result, PacketError::TooLarge, prefix + "the compressed report is too large"));
    // Keeps limit + 1 and the doubling of the buffer from overflowing, even when the caller passes
    // the largest size_t.
    limit = std::min(limit, std::size_t{SIZE_MAX / 4});
    // The zeroed fields select zlib's own allocator and are what inflateInit expects to find set.
    z_stream stream{};
    if (inflateInit(&stream) != Z_OK)
        return void(Fail(result, PacketError::NotZlib, prefix + "zlib cannot start inflating"));
    stream.next_in = const_cast<Bytef*>(compressed.data());
    stream.avail_in = static_cast<uInt>(compressed.size());

    // Room for one byte past the limit, so that a stream that gives more is
    // caught without ever holding more than limit + 1 bytes.
    const std::size_t ceiling = limit + 1;
    std::string& out = result.report;
    // The first guess is four times the input, at least 4096 bytes and at most the ceiling: 500
    // bytes of input give 4096, 2000 give 8000, but with a limit of 5000 they give 5001.
    out.resize(std::min(ceiling, std::max<std::size_t>(compressed.size() * 4, 4096)));
    std::size_t produced = 0;
    int code = Z_OK;
    for (;;) {
        const std::size_t room = std::min<std::size_t>(out.size() - produced, UINT_MAX);
        // Set anew in each round, because resize may have moved the buffer.
        stream.next_out = reinterpret_cast<Bytef*>(&out[produced]);
        stream.avail_out = static_cast<uInt>(room);
        code = inflate(&stream, Z_NO_FLUSH);
        produced += room - stream.avail_out;
        if (code == Z_STREAM_END) break;
        // Z_BUF_ERROR only says that no progress was possible, so the tests below find out whether
        // room or input was lacking. Other codes, such as damaged data, end the loop.
        if (code != Z_OK && code != Z_BUF_ERROR) break;
        if (produced > limit) break;
        // Tested before the input, since a full buffer can hide output still pending after the
        // last input byte. As produced is within the limit here, the buffer can still grow.
        if (stream.avail_out == 0) {
            out.resize(std::min(ceiling, out.size() * 2));
            continue;
        }
        if (code == Z_BUF_ERROR || stream.avail_in == 0) {
            code = Z_BUF_ERROR;  // the input ends before the stream does
            break;
        }
    }
    const uInt left = stream.avail_in;
    const char* message = stream.msg;
    // Copied before inflateEnd releases the stream's state.
    const std::string zlibWords = message ? std::string(" (") + message + ")" : std::string();
    inflateEnd(&stream);
    // Comes first because a stream can end exactly on the extra byte, with Z_STREAM_END, and is
    // still too large.
    if (produced > limit) {
        Fail(result, PacketError::TooLarge,
             prefix + "the report inflates to more than " + std::to_string(limit) + " bytes");
    } else if (code == Z_STREAM_END && left != 0) {
        Fail(result, PacketError::NotZlib,
             prefix + std::to_string(left) + (left == 1 ? " byte follows" : " bytes follow") +
                 " the end of the zlib stream");
    } else if (code == Z_STREAM_END) {
        // Cuts the unused tail, which resize had filled with zero bytes; the report's size must be
        // what was inflated.
        out.resize(produced);
        out.shrink_to_fit();
    } else if (code == Z_BUF_ERROR) {
        Fail(result, PacketError::NotZlib, prefix + "the zlib stream ends early (truncated)");
    } else if (code == Z_MEM_ERROR) {
        Fail(result, PacketError::NotZlib, prefix + "out of memory");
    } else {
        Fail(result, PacketError::NotZlib, prefix + "the zlib stream is damaged" + zlibWords);
    }
}

}  // namespace

// The source text is what a digest mismatch message names as the salt used.
UploadSalt BuiltInSalt() {
    UploadSalt salt;
    CopyUploadSalt(salt.bytes);
    salt.source = "the built-in salt";
    return salt;
}

// Takes exactly kUploadSaltLength printable ASCII characters, space included, so a text with a
// trailing newline is refused. All are checked before the first is stored, which leaves *salt
// untouched on false.
bool SaltFromText(std::string_view text, const std::string& source, UploadSalt* salt) {
    if (text.size() != kUploadSaltLength) return false;
    for (std::size_t i = 0; i < kUploadSaltLength; ++i) {
        const auto c = static_cast<unsigned char>(text[i]);
        if (c < 0x20 || c > 0x7E) return false;
    }
    for (std::size_t i = 0; i < kUploadSaltLength; ++i)
        salt->bytes[i] = static_cast<unsigned char>(text[i]);
    salt->source = source;
    return true;
}

const char* PacketErrorName(PacketError error) {
    switch (error) {
    case PacketError::None: return "none";
    case PacketError::Empty: return "empty";
    case PacketError::TooShort: return "too_short";
    case PacketError::DigestMalformed: return "digest_malformed";
    case PacketError::DigestMismatch: return "digest_mismatch";
    case PacketError::Md5Failed: return "md5_failed";
    case PacketError::NotBase64: return "not_base64";
    case PacketError::NotZlib: return "not_zlib";
    case PacketError::TooLarge: return "too_large";
    }
    return "unknown";
}

UploadPacketResult ReadUploadPacket(std::string_view packet, const UploadSalt& salt,
                                    std::size_t maxInflated) {
    UploadPacketResult result;
    if (packet.empty()) return Fail(result, PacketError::Empty, "no packet: it is empty");
    // Exactly 32 characters pass with an empty text, and the digest is then computed over the salt
    // alone.
    if (packet.size() < kDigestTextLength)
        return Fail(result, PacketError::TooShort,
                    "packet too short: " + std::to_string(packet.size()) +
                        " characters, fewer than the 32 digits of its digest (truncated?)");
    const std::string_view digestText = packet.substr(0, kDigestTextLength);
    if (!std::all_of(digestText.begin(), digestText.end(), IsUpperHex))
        return Fail(result, PacketError::DigestMalformed,
                    "the packet does not start with 32 uppercase hexadecimal digits");
    // Recorded before the digest is checked, so a mismatch result still tells the digest and the
    // text length.
    result.digest.assign(digestText);
    const std::string_view text = packet.substr(kDigestTextLength);
    result.base64Length = text.size();

    unsigned char digest[16];
    if (!SaltedMd5(salt, text, digest))
        return Fail(result, PacketError::Md5Failed, "the MD5 digest could not be computed");
    // Holds the digits alone, with no terminator; SameDigest reads just this many.
    char expected[kDigestTextLength];
    WriteDigestText(digest, expected);
    const bool holds = SameDigest(digestText, expected);
    // Cleared whether or not it matched, as it is the right digest for the text received.
    Wipe(reinterpret_cast<unsigned char*>(expected), sizeof expected);
    if (!holds) {
        std::string why = "the digest does not hold with " + salt.source +
                          ": the packet was altered or truncated, or signed with another salt";
        // Only adds a hint: 101 characters earn it, while a text cut to 100 fails the digest
        // without it.
        if (text.size() % 4 != 0)
            why += " (its Base64 text of " + std::to_string(text.size()) +
                   " characters is not a multiple of four, as a truncated one would be)";
        return Fail(result, PacketError::DigestMismatch, why);
    }

    // Sized for the most the text can decode to, then shrunk to the decoded length. Inflate takes
    // the vector's size as its input, so spare bytes at the end would count as data after the
    // stream.
    std::vector<unsigned char> compressed(Base64DecodedCapacity(text.size()));
    std::size_t compressedLength = 0;
    Base64Fault fault;
    if (!DecodeBase64(text.data(), text.size(), compressed.data(), &compressedLength, &fault))
        return Fail(result, PacketError::NotBase64,
                    "the digest holds but the Base64 text is malformed: " +
                        Base64Problem(fault, text.size()));
    compressed.resize(compressedLength);
    result.compressedLength = compressedLength;
    Inflate(compressed, maxInflated, result);
    return result;
}

}  // namespace hs::reader
