#include "report/reader/upload_packet_reader.h"

#include <gtest/gtest.h>
#include <openssl/evp.h>
#include <zlib.h>

#include <string>
#include <vector>

#include "report/page_data.h"
#include "report/upload_packet.h"

namespace hs::reader {
namespace {

constexpr std::size_t kLimit = 1 << 20;

const char kReport[] =
    "<?xml version=\"1.0\"?>\r\n<Data>\r\n  <App>\r\n    <GAMEID>x</GAMEID>\r\n  </App>\r\n</Data>\r\n";

// A packet built by the library's own pipeline from `report`.
std::string LibraryPacket(const std::string& report) {
    PageData page;
    EXPECT_TRUE(BuildUploadPacket(reinterpret_cast<const unsigned char*>(report.data()),
                                  static_cast<std::uint32_t>(report.size()), page));
    return std::string(reinterpret_cast<const char*>(page.Packet), page.PacketLength);
}

std::string Base64(const std::string& bytes) {
    std::string text(static_cast<std::size_t>(Base64Length(bytes.size())), '\0');
    EncodeBase64(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(), text.data());
    return text;
}

std::string Compressed(const std::string& bytes) {
    std::string out(compressBound(bytes.size()), '\0');
    uLongf length = out.size();
    EXPECT_EQ(compress(reinterpret_cast<Bytef*>(out.data()), &length,
                       reinterpret_cast<const Bytef*>(bytes.data()), bytes.size()),
              Z_OK);
    out.resize(length);
    return out;
}

// A zlib stream of `size` zero bytes, made without holding them.
std::string CompressedZeros(std::size_t size) {
    z_stream stream{};
    EXPECT_EQ(deflateInit(&stream, 9), Z_OK);
    const std::vector<unsigned char> zeros(1 << 16, 0);
    std::string out;
    unsigned char chunk[1 << 14];
    for (std::size_t left = size;;) {
        const std::size_t take = std::min(left, zeros.size());
        stream.next_in = const_cast<Bytef*>(zeros.data());
        stream.avail_in = static_cast<uInt>(take);
        left -= take;
        const int flush = left == 0 ? Z_FINISH : Z_NO_FLUSH;
        int code;
        do {
            stream.next_out = chunk;
            stream.avail_out = sizeof chunk;
            code = deflate(&stream, flush);
            out.append(reinterpret_cast<char*>(chunk), sizeof chunk - stream.avail_out);
        } while (stream.avail_out == 0);
        if (code == Z_STREAM_END) break;
    }
    deflateEnd(&stream);
    return out;
}

// The packet that the built-in salt signs around any Base64 text, sound or not.
std::string Signed(const std::string& base64) {
    unsigned char salt[kUploadSaltLength];
    CopyUploadSalt(salt);
    unsigned char digest[16];
    unsigned int length = 0;
    EVP_MD_CTX* context = EVP_MD_CTX_new();
    EVP_DigestInit_ex(context, EVP_md5(), nullptr);
    EVP_DigestUpdate(context, salt, sizeof salt);
    EVP_DigestUpdate(context, base64.data(), base64.size());
    EVP_DigestFinal_ex(context, digest, &length);
    EVP_MD_CTX_free(context);
    char text[32];
    WriteDigestText(digest, text);
    return std::string(text, 32) + base64;
}

TEST(UploadPacketReaderTest, APacketOfTheLibraryHoldsAndGivesItsReportBack) {
    const std::string packet = LibraryPacket(kReport);
    const UploadPacketResult read = ReadUploadPacket(packet, BuiltInSalt(), kLimit);
    ASSERT_TRUE(read.Ok()) << read.problem;
    EXPECT_EQ(read.report, kReport);
    EXPECT_EQ(read.digest, packet.substr(0, 32));
    EXPECT_EQ(read.base64Length, packet.size() - 32);
    EXPECT_EQ(Signed(packet.substr(32)), packet);
}

// Every way a packet is refused, each with the words that say why; the
// report is never handed out, and the expected digest never shows.
TEST(UploadPacketReaderTest, RefusesEachFaultWithItsKindAndWords) {
    const std::string packet = LibraryPacket(kReport);
    std::string altered = packet;
    altered[40] = altered[40] == 'B' ? 'C' : 'B';
    std::string lower = packet;
    for (std::size_t i = 0; i < 32; ++i) lower[i] = static_cast<char>(std::tolower(lower[i]));
    const std::string stream = Compressed(kReport);
    // The packet with one hex digit of its digest changed.
    auto digitOff = [&](std::size_t i) {
        std::string changed = packet;
        changed[i] = changed[i] == '0' ? '1' : '0';
        return changed;
    };

    const struct {
        const char* name;
        std::string packet;
        PacketError error;
        const char* words;
    } cases[] = {
        {"empty", "", PacketError::Empty, "empty"},
        {"digest only", packet.substr(0, 20), PacketError::TooShort, "packet too short"},
        {"lower-case digest", lower, PacketError::DigestMalformed, "32 uppercase hexadecimal digits"},
        {"altered", altered, PacketError::DigestMismatch, "the digest does not hold with the built-in salt"},
        {"truncated", packet.substr(0, packet.size() - 5), PacketError::DigestMismatch,
         "not a multiple of four"},
        {"other digest", std::string(32, '0') + packet.substr(32), PacketError::DigestMismatch,
         "does not hold"},
        {"first digit off", digitOff(0), PacketError::DigestMismatch, "does not hold"},
        {"last digit off", digitOff(31), PacketError::DigestMismatch, "does not hold"},
        {"digest alone", packet.substr(0, 32), PacketError::DigestMismatch, "does not hold"},
        {"URL-safe Base64", Signed("eJw-SS0u"), PacketError::NotBase64, "'-' at position 3"},
        {"Base64 cut", Signed("eJw"), PacketError::NotBase64, "not a multiple of four"},
        {"padding bits", Signed("eB=="), PacketError::NotBase64, "padding bits are not zero"},
        {"not zlib", Signed(Base64("<Data></Data>")), PacketError::NotZlib, "damaged"},
        {"zlib cut", Signed(Base64(stream.substr(0, stream.size() - 3))), PacketError::NotZlib,
         "ends early"},
        {"bytes after zlib", Signed(Base64(stream + '\0')), PacketError::NotZlib, "1 byte follows"},
        {"nothing at all", Signed(""), PacketError::NotZlib, "ends early"},
        {"past the limit", Signed(Base64(CompressedZeros(kLimit + 1))), PacketError::TooLarge,
         "more than 1048576 bytes"},
    };
    for (const auto& c : cases) {
        const UploadPacketResult read = ReadUploadPacket(c.packet, BuiltInSalt(), kLimit);
        EXPECT_EQ(read.error, c.error) << c.name << ": " << read.problem;
        EXPECT_NE(read.problem.find(c.words), std::string::npos) << c.name << ": " << read.problem;
        EXPECT_TRUE(read.report.empty()) << c.name;
        if (c.packet.size() >= 32 && c.error == PacketError::DigestMismatch) {
            EXPECT_EQ(read.problem.find(packet.substr(0, 32)), std::string::npos) << c.name;
            EXPECT_EQ(read.problem.find(Signed(c.packet.substr(32)).substr(0, 32)), std::string::npos)
                << c.name;
        }
    }
}

TEST(UploadPacketReaderTest, TheLimitIsTheLastByteAllowed) {
    const std::string report(5000, 'x');
    const std::string packet = LibraryPacket(report);
    EXPECT_TRUE(ReadUploadPacket(packet, BuiltInSalt(), 5000).Ok());
    EXPECT_EQ(ReadUploadPacket(packet, BuiltInSalt(), 4999).error, PacketError::TooLarge);
    EXPECT_EQ(ReadUploadPacket(packet, BuiltInSalt(), 0).error, PacketError::TooLarge);
}

// A small packet that claims 64 MiB: inflation stops at the limit instead
// of producing it all.
TEST(UploadPacketReaderTest, ABombStopsAtTheLimit) {
    const std::string bomb = Signed(Base64(CompressedZeros(std::size_t{64} << 20)));
    ASSERT_LT(bomb.size(), 2u << 20);
    const UploadPacketResult read = ReadUploadPacket(bomb, BuiltInSalt(), kLimit);
    EXPECT_EQ(read.error, PacketError::TooLarge) << read.problem;
    EXPECT_TRUE(read.report.empty());
}

TEST(UploadPacketReaderTest, AnotherSaltRefusesAndSaltsAreTenPrintableCharacters) {
    const std::string packet = LibraryPacket(kReport);
    UploadSalt other;
    ASSERT_TRUE(SaltFromText("0123456789", "the test's salt", &other));
    const UploadPacketResult read = ReadUploadPacket(packet, other, kLimit);
    EXPECT_EQ(read.error, PacketError::DigestMismatch);
    EXPECT_NE(read.problem.find("with the test's salt"), std::string::npos) << read.problem;

    UploadSalt salt;
    EXPECT_TRUE(SaltFromText("Kv7#qR2m!x", "test", &salt));
    EXPECT_TRUE(SaltFromText("          ", "test", &salt));
    EXPECT_FALSE(SaltFromText("123456789", "test", &salt));
    EXPECT_FALSE(SaltFromText("12345678901", "test", &salt));
    EXPECT_FALSE(SaltFromText(std::string("12345\n7890"), "test", &salt));
    EXPECT_FALSE(SaltFromText(std::string("12345\x80" "7890"), "test", &salt));
}

}  // namespace
}  // namespace hs::reader
