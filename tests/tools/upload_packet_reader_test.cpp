#include "tools/hscore/packet_check.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "report/page_data.h"
#include "report/upload_packet.h"
#include "tools/hscore/base64_decode.h"
#include "tools/hscore/report_inflate.h"

namespace hs::tool {
namespace {

// A packet built by the library's own pipeline from `report`.
std::string LibraryPacket(const std::string& report) {
    PageData page;
    EXPECT_TRUE(BuildUploadPacket(reinterpret_cast<const unsigned char*>(report.data()),
                                  static_cast<std::uint32_t>(report.size()), page));
    return std::string(reinterpret_cast<const char*>(page.Packet), page.PacketLength);
}

const char kReport[] =
    "<?xml version=\"1.0\"?>\r\n<Data>\r\n  <App>\r\n    <GAMEID>x</GAMEID>\r\n  </App>\r\n</Data>\r\n";

TEST(PacketCheckTest, APacketOfTheLibraryHoldsAndGivesItsReportBack) {
    const std::string packet = LibraryPacket(kReport);
    const PacketCheck check = CheckUploadPacket(packet, BuiltInSalt());
    ASSERT_TRUE(check.DigestHolds()) << check.digestText << " expected " << check.expectedDigest;

    std::string problem;
    const auto compressed = DecodeBase64(check.base64Text, &problem);
    ASSERT_TRUE(compressed) << problem;
    const auto report = InflateReport(*compressed, &problem);
    ASSERT_TRUE(report) << problem;
    EXPECT_EQ(*report, kReport);
}

TEST(PacketCheckTest, AnyChangeOrAnotherSaltBreaksTheDigest) {
    const std::string packet = LibraryPacket(kReport);

    UploadSalt other;
    ASSERT_TRUE(SaltFromText("0123456789", "test", &other));
    EXPECT_FALSE(CheckUploadPacket(packet, other).DigestHolds());

    for (std::size_t at : {std::size_t{0}, std::size_t{31}, std::size_t{32}, packet.size() - 1}) {
        std::string altered = packet;
        altered[at] = altered[at] == 'A' ? 'B' : 'A';
        EXPECT_FALSE(CheckUploadPacket(altered, BuiltInSalt()).DigestHolds()) << "at " << at;
    }
    EXPECT_FALSE(CheckUploadPacket(packet.substr(0, packet.size() - 4), BuiltInSalt()).DigestHolds());
    EXPECT_FALSE(CheckUploadPacket(packet + "AAAA", BuiltInSalt()).DigestHolds());

    const PacketCheck shortPacket = CheckUploadPacket(packet.substr(0, 31), BuiltInSalt());
    EXPECT_FALSE(shortPacket.longEnough);
    EXPECT_FALSE(shortPacket.DigestHolds());
}

TEST(PacketCheckTest, SaltsAreTenPrintableCharacters) {
    UploadSalt salt;
    EXPECT_TRUE(SaltFromText("Kv7#qR2m!x", "test", &salt));
    EXPECT_TRUE(SaltFromText("          ", "test", &salt));
    EXPECT_FALSE(SaltFromText("123456789", "test", &salt));
    EXPECT_FALSE(SaltFromText("12345678901", "test", &salt));
    EXPECT_FALSE(SaltFromText(std::string("12345\n7890"), "test", &salt));
    EXPECT_FALSE(SaltFromText(std::string("12345\x80" "7890"), "test", &salt));
}

TEST(ReportInflateTest, RefusesStreamsThatAreCutDamagedOrFollowedByBytes) {
    const std::string packet = LibraryPacket(kReport);
    std::string problem;
    const std::vector<unsigned char> stream = *DecodeBase64(packet.substr(32), &problem);

    std::vector<unsigned char> cut(stream.begin(), stream.end() - 3);
    EXPECT_FALSE(InflateReport(cut, &problem));
    EXPECT_NE(problem.find("ends early"), std::string::npos) << problem;

    std::vector<unsigned char> longer = stream;
    longer.push_back(0);
    EXPECT_FALSE(InflateReport(longer, &problem));
    EXPECT_NE(problem.find("1 byte follows"), std::string::npos) << problem;

    std::vector<unsigned char> damaged = stream;
    damaged[0] ^= 0xFF;  // the zlib header
    EXPECT_FALSE(InflateReport(damaged, &problem));
    EXPECT_NE(problem.find("damaged"), std::string::npos) << problem;

    EXPECT_FALSE(InflateReport({}, &problem));
}

}  // namespace
}  // namespace hs::tool
