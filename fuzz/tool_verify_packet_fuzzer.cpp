// Fuzz target of `hscore verify-packet`: the command as the tool runs it.
//
// The first byte of the input chooses how the rest reaches the tool
// (seeds of each kind were written by the library):
//   0  a page file, as "kr_hscore.html" (the packet is its field "Data2")
//   1  standard input as it stands: a page, or a bare packet
//   2  a Base64 text: the target signs it with this build's salt, so that
//      the digest holds and the tool goes on to decode it
//   3  a zlib stream: the target Base64-encodes and signs it, so that the
//      tool inflates it
// Bit 7 of the first byte adds --xml.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/platform.h"
#include "report/upload_packet.h"
#include "report/upload_salt.h"
#include "tool_input_file.h"
#include "tools/hscore/commands.h"
#include "tools/hscore/tool_error.h"

namespace {

// The packet of a Base64 text: the digest over salt and text, then the text.
std::string Signed(const std::string& base64) {
    std::string salted(hs::kUploadSaltLength, '\0');
    hs::CopyUploadSalt(reinterpret_cast<unsigned char*>(&salted[0]));
    salted += base64;
    unsigned char digest[16];
    if (!hs::Sys().Md5(salted.data(), salted.size(), digest)) return base64;
    std::string packet(hs::kDigestTextLength, '\0');
    hs::WriteDigestText(digest, &packet[0]);
    return packet + base64;
}

std::string Base64(const std::uint8_t* data, std::size_t size) {
    std::string text(static_cast<std::size_t>(hs::Base64Length(size)), '\0');
    if (!text.empty()) hs::EncodeBase64(data, size, &text[0]);
    return text;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    hs::fuzz::SilenceStandardOutput();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    const std::uint8_t how = data[0];
    const std::uint8_t* rest = data + 1;
    const std::size_t restSize = size - 1;

    std::string xml = "--xml", path, dash = "-";
    std::vector<char*> argv;
    if (how & 0x80) argv.push_back(&xml[0]);
    std::string packet;
    switch (how & 3) {
        case 0:
            path = hs::fuzz::InputFile("page", rest, restSize);
            argv.push_back(&path[0]);
            break;
        case 1:
            hs::fuzz::InputAsStandardInput(rest, restSize);
            argv.push_back(&dash[0]);
            break;
        case 2:
            packet = Signed(std::string(reinterpret_cast<const char*>(rest), restSize));
            break;
        default:
            packet = Signed(Base64(rest, restSize));
            break;
    }
    if ((how & 3) >= 2) {
        hs::fuzz::InputAsStandardInput(reinterpret_cast<const std::uint8_t*>(packet.data()),
                                       packet.size());
        argv.push_back(&dash[0]);
    }
    try {
        hs::tool::RunVerifyPacket(static_cast<int>(argv.size()), argv.data());
    } catch (const hs::tool::ToolError&) {  // the tool's documented failures
    }
    return 0;
}
