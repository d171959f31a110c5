/*
 * Checks the steps that turn a report into an upload packet: sizing the compression buffer,
 * Base64, the digest text, and the whole chain in BuildUploadPacket. The helpers at the top undo
 * or recompute these steps with zlib, OpenSSL and a small decoder, so a packet is taken apart
 * without the code that built it. Packet tests go through Build, which copies the packet out and
 * records success in `ok`; `ok` describes the latest Build only.
 */
#include <gtest/gtest.h>
#include <openssl/evp.h>
#include <zlib.h>

#include <string>

#include "report/page_data.h"
#include "report/upload_packet.h"
#include "report/upload_salt.h"
#include "report_fixture.h"

namespace hs {
namespace {

// A character's position is its 6-bit value, which DecodeBase64 relies on; the order must not
// change.
const std::string kAlphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

std::string Base64(const std::string& bytes) {
    // The encoder isn't told how much room it has, so the string must have the exact length
    // beforehand. The '?' filler is outside the alphabet and would show up any character left
    // unwritten.
    std::string out(Base64Length(bytes.size()), '?');
    EncodeBase64(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(), &out[0]);
    return out;
}

std::string DecodeBase64(const std::string& text) {
    std::string out;
    unsigned bits = 0, value = 0;
    for (char c : text) {
        if (c == '=') break;
        // Each character adds 6 bits, and a byte is taken off the top once 8 are there. For
        // "Zg==", Z is 25 and g is 32: 25 * 64 + 32 = 1632 with 12 bits, and 1632 >> 4 = 102,
        // which is 'f'. The 4 bits left over are padding and are dropped. Characters outside
        // kAlphabet would garble the value.
        value = (value << 6) | static_cast<unsigned>(kAlphabet.find(c));
        bits += 6;
        if (bits >= 8) {
            bits -= 8;
            out += static_cast<char>((value >> bits) & 0xFF);
        }
    }
    return out;
}

std::string Inflate(const std::string& stream, std::size_t expectedSize) {
    // The 64 spare bytes let a stream that holds slightly more than expected come back as a longer
    // text, which then fails the comparison visibly.
    std::string out(expectedSize + 64, '\0');
    uLongf length = out.size();
    // `length` goes in as the room available and comes back as the bytes written. Output that
    // doesn't fit is a failure too and gives the same marker text.
    if (uncompress(reinterpret_cast<Bytef*>(&out[0]), &length,
                   reinterpret_cast<const Bytef*>(stream.data()), stream.size()) != Z_OK)
        return "<not a zlib stream>";
    out.resize(length);
    return out;
}

// MD5 over the salt followed by `text`, as 32 uppercase hexadecimal digits,
// computed here without the library's code.
std::string ExpectedDigest(const std::string& text) {
    unsigned char salt[kUploadSaltLength];
    CopyUploadSalt(salt);
    std::string input(reinterpret_cast<const char*>(salt), kUploadSaltLength);
    input += text;
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    EVP_Digest(input.data(), input.size(), digest, &length, EVP_md5(), nullptr);
    static const char hex[] = "0123456789ABCDEF";
    std::string out;
    for (unsigned i = 0; i < length; ++i) {
        out += hex[digest[i] >> 4];
        out += hex[digest[i] & 15];
    }
    return out;
}

TEST(UploadPacketTest, CompressionBufferSizeFollowsTheRuleWithoutWrapping) {
    // The rule is size * 120 / 100 + 12, rounded down: 881 * 120 = 105720, divided by 100 is 1057,
    // plus 12 is 1069.
    EXPECT_EQ(CompressionBufferSize(881), 1069u);
    EXPECT_EQ(CompressionBufferSize(100), 132u);
    // 32-bit arithmetic would give (4294967295 * 120 mod 2^32) / 100 + 12,
    // a buffer of about 43 MB for a report of 4 GB.
    EXPECT_EQ(CompressionBufferSize(0xFFFFFFFFu), 5153960766u);
    // The result fits in 32 bits but the product 4800000000 does not, so this also catches a
    // narrow intermediate step.
    EXPECT_EQ(CompressionBufferSize(40000000u), 48000012u);
    // Never below zlib's bound, which for tiny inputs is the larger.
    for (std::uint32_t n : {0u, 1u, 2u, 5u, 60u, 100u, 881u, 100000u, 0x7FFFFFFFu, 0xFFFFFFFFu}) {
        SCOPED_TRACE(n);
        EXPECT_GE(CompressionBufferSize(n), n * std::uint64_t{120} / 100 + 12);
        EXPECT_GE(CompressionBufferSize(n), compressBound(n));
    }
    // The rule alone would give 12 for an empty report, so here zlib's bound decides.
    EXPECT_EQ(CompressionBufferSize(0), compressBound(0));
}

TEST(UploadPacketTest, Base64UsesTheStandardAlphabetAndPadding) {
    struct Case {
        std::string in, out;
    };
    // The inputs cover each remainder modulo 3, thus two, one and no padding characters. FB FF BF
    // splits into the values 62, 63, 62, 63 and so reaches the last two characters of the
    // alphabet. Strings with zero bytes need their length spelled out.
    const Case cases[] = {
        {"", ""},          {"f", "Zg=="},         {"fo", "Zm8="},
        {"foo", "Zm9v"},   {"foob", "Zm9vYg=="},  {"fooba", "Zm9vYmE="},
        {"foobar", "Zm9vYmFy"},
        {std::string("\xFB\xFF\xBF", 3), "+/+/"},
        {std::string("\x00\x00", 2), "AAA="},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.out);
        EXPECT_EQ(Base64Length(c.in.size()), c.out.size());
        EXPECT_EQ(Base64(c.in), c.out);
    }
}

TEST(UploadPacketTest, DigestTextIsUppercaseHexHighHalfFirst) {
    // 0A checks that a leading zero digit is kept, and F3 that the high half comes first.
    const unsigned char digest[16] = {0x0A, 0xF3, 0x22, 0x33, 0x44, 0x55, 0x66, 0x77,
                                      0x88, 0x99, 0xAA, 0xBB, 0xCC, 0xDD, 0xEE, 0xFF};
    // Exactly 32 characters with no room for a terminator, so the text must be read with its
    // length.
    char text[32];
    WriteDigestText(digest, text);
    EXPECT_EQ(std::string(text, 32), "0AF32233445566778899AABBCCDDEEFF");
}

TEST(UploadPacketTest, TheMd5ServiceGivesTheKnownDigests) {
    struct Case {
        std::string in, out;
    };
    const Case cases[] = {
        {"", "D41D8CD98F00B204E9800998ECF8427E"},
        {"abc", "900150983CD24FB0D6963F7D28E17F72"},
        {"message digest", "F96B697D7CB7938D525A2F31AAF161D0"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.in);
        unsigned char digest[16];
        ASSERT_TRUE(Sys().Md5(c.in.data(), c.in.size(), digest));
        char text[32];
        WriteDigestText(digest, text);
        EXPECT_EQ(std::string(text, 32), c.out);
    }
}

class UploadPacketBuildTest : public test::ReportTest {
protected:
    std::string Build(const std::string& report, Compressor compressor = ZlibCompress) {
        PageData page;
        ok = BuildUploadPacket(reinterpret_cast<const unsigned char*>(report.data()),
                               static_cast<std::uint32_t>(report.size()), page, compressor);
        if (!ok) {
            // A failed build must leave neither a pointer nor a length behind for a caller to use.
            EXPECT_EQ(page.Packet, nullptr);
            EXPECT_EQ(page.PacketLength, 0u);
            return "";
        }
        // The copy is made before `page` goes out of scope, so the returned packet doesn't depend
        // on it.
        return std::string(reinterpret_cast<const char*>(page.Packet), page.PacketLength);
    }
    bool ok = false;
};

TEST_F(UploadPacketBuildTest, ThePacketIsTheSaltedDigestThenTheBase64OfTheCompressedReport) {
    BuildTable(3, 2);
    WriteScore(Slot(0, 0), 1200);
    WriteScore(Slot(1, 2), 5);
    const std::string report = Report();
    const std::string packet = Build(report);
    ASSERT_TRUE(ok);
    // Guards the substr calls below, since substr(32) throws on a shorter packet.
    ASSERT_GT(packet.size(), 32u);

    const std::string digest = packet.substr(0, 32);
    const std::string text = packet.substr(32);
    EXPECT_EQ(digest.find_first_not_of("0123456789ABCDEF"), std::string::npos) << digest;
    EXPECT_EQ(text.find_first_not_of(kAlphabet + "="), std::string::npos);
    EXPECT_EQ(text.size() % 4, 0u);
    // 78 9C is 01111000 10011100 in bits. The first two groups of six are 30 and 9, "e" and "J";
    // the remaining four bits share the third character with the next byte, so only two characters
    // are fixed.
    EXPECT_EQ(text.substr(0, 2), "eJ");  // the zlib header 78 9C of the default level

    const std::string compressed = DecodeBase64(text);
    EXPECT_EQ(text.size(), Base64Length(compressed.size()));
    EXPECT_EQ(Inflate(compressed, report.size()), report);
    EXPECT_EQ(digest, ExpectedDigest(text));

    // The digest is over the Base64 text: one changed character changes it.
    std::string changed = text;
    // Picks a letter that differs from the present one, whatever that is.
    changed[10] = changed[10] == 'A' ? 'B' : 'A';
    EXPECT_NE(ExpectedDigest(changed), digest);
    EXPECT_NE(ExpectedDigest(report), digest);
}

TEST_F(UploadPacketBuildTest, TheSaltIsNeverPartOfThePacket) {
    unsigned char salt[kUploadSaltLength];
    CopyUploadSalt(salt);
    const std::string saltText(reinterpret_cast<const char*>(salt), kUploadSaltLength);
    for (std::size_t i = 0; i < kUploadSaltLength; ++i) {
        EXPECT_GE(salt[i], 0x20);
        EXPECT_LE(salt[i], 0x7E);
    }
    // The last report is the salt itself: even then it may only appear compressed and encoded, not
    // as plain text.
    for (const std::string& report : {std::string("x"), std::string(2000, 'y'), saltText}) {
        const std::string packet = Build(report);
        ASSERT_TRUE(ok);
        EXPECT_EQ(packet.find(saltText), std::string::npos);
    }
}

int FailingCompressor(unsigned char*, unsigned long*, const unsigned char*, unsigned long) {
    return Z_MEM_ERROR;
}
// Reports success with a length one above the room it was given, so the return code alone isn't
// enough for BuildUploadPacket to accept the result.
int OverlongCompressor(unsigned char* dest, unsigned long* destLength, const unsigned char*,
                       unsigned long) {
    dest[0] = 0;
    *destLength += 1;  // claims more than the buffer holds
    return Z_OK;
}

TEST_F(UploadPacketBuildTest, AFailingStepLeavesNoPacket) {
    Build("report", FailingCompressor);
    EXPECT_FALSE(ok);
    Build("report", OverlongCompressor);
    EXPECT_FALSE(ok);
    // The digest covers the Base64 text, so this failure comes after compression and encoding have
    // already succeeded.
    fake.md5Fails = true;
    Build("report");
    EXPECT_FALSE(ok);
    fake.md5Fails = false;
    // The same report builds again once the digest works, so the earlier failures leave nothing
    // behind that blocks a later packet.
    EXPECT_FALSE(Build("report").empty());
}

}  // namespace
}  // namespace hs
