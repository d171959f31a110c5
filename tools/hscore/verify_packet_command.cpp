// hscore verify-packet [FILE]: checks the signature of an upload packet,
// taken from the hidden field "Data2" of a send page or given bare on
// standard input, and prints the score report it carries.
#include <unistd.h>

#include <cstdio>
#include <optional>
#include <string>

#include "report/reader/upload_packet_reader.h"
#include "tools/hscore/command_line.h"
#include "tools/hscore/commands.h"
#include "tools/hscore/file_bytes.h"
#include "tools/hscore/page_field.h"
#include "tools/hscore/tool_error.h"

namespace hs::tool {

const char kVerifyPacketHelp[] =
    "usage: hscore verify-packet [--salt S | --salt-file F] [--xml] [FILE | -]\n"
    "\n"
    "Checks an upload packet: 32 uppercase hexadecimal digits of MD5 over the\n"
    "salt followed by the Base64 text, then the Base64 text of the\n"
    "zlib-compressed score report. When the digest holds, prints the report.\n"
    "\n"
    "FILE is a send page (\"kr_hscore.html\" as the library wrote it, or a\n"
    "page saved from the browser): the packet is the value of its hidden\n"
    "field \"Data2\", with HTML character references (&amp;, &#43; ...) decoded.\n"
    "Without FILE, or with -, standard input holds either such a page or the\n"
    "bare packet (white space around it is ignored).\n"
    "\n"
    "  --salt S       check against the salt S (10 printable ASCII characters)\n"
    "                 instead of the salt this build signs with\n"
    "  --salt-file F  the same, the salt being the first line of the file F\n"
    "  --xml          print only the report, nothing about the packet\n"
    "\n"
    "Exit status: 0 the digest holds and the report decodes; 1 it does not:\n"
    "the packet was altered or truncated, or signed with another salt, or its\n"
    "content does not decode; 2 usage error or a malformed salt; 3 FILE (or\n"
    "the salt file) cannot be read; 4 the page has no field \"Data2\", or the\n"
    "input is empty; 5 the digest could not be computed.\n";

namespace {

using reader::PacketError;
using reader::UploadSalt;

// Largest report the tool inflates; a stream that would give more is
// refused rather than allowed to exhaust memory.
constexpr std::size_t kMaxReportSize = std::size_t{256} << 20;

UploadSalt ChooseSalt(const CommandLine& args) {
    if (args.Has("--salt") && args.Has("--salt-file"))
        args.UsageError("give --salt or --salt-file, not both");
    if (args.Has("--salt")) {
        UploadSalt salt;
        if (!reader::SaltFromText(args.Value("--salt"), "the salt given with --salt", &salt))
            args.UsageError("--salt needs exactly 10 printable ASCII characters");
        return salt;
    }
    if (args.Has("--salt-file")) {
        const std::string path = args.Value("--salt-file");
        const Bytes bytes = ReadWholeFile(path);
        std::string line(bytes.begin(), bytes.end());
        line = line.substr(0, line.find('\n'));
        if (!line.empty() && line.back() == '\r') line.pop_back();
        UploadSalt salt;
        if (!reader::SaltFromText(line, "the salt of " + path, &salt))
            args.UsageError(path + ": the first line is not a salt of exactly 10 printable ASCII characters");
        return salt;
    }
    return reader::BuiltInSalt();
}

bool IsSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; }

std::string Trimmed(const std::string& text) {
    std::size_t begin = 0;
    std::size_t end = text.size();
    while (begin < end && IsSpace(text[begin])) ++begin;
    while (end > begin && IsSpace(text[end - 1])) --end;
    return text.substr(begin, end - begin);
}

struct PacketSource {
    std::string packet;
    std::string words;  // where it came from, for the summary
};

PacketSource ReadPacket(const CommandLine& args) {
    const bool fromStdin = args.Positional().empty() || args.Positional()[0] == "-";
    const std::string name = fromStdin ? std::string("standard input") : args.Positional()[0];
    if (fromStdin && isatty(STDIN_FILENO))
        args.UsageError("give a page FILE, or the packet on standard input");
    const Bytes bytes = fromStdin ? ReadWholeStream(stdin, name) : ReadWholeFile(name);
    const std::string text(bytes.begin(), bytes.end());

    const bool page = !fromStdin || text.find('<') != std::string::npos;
    if (!page) {
        std::string packet = Trimmed(text);
        if (packet.empty()) throw ToolError(kExitWrongKind, name + ": empty, no packet");
        return {packet, "the bare packet on " + name};
    }
    std::optional<std::string> field = FindFormField(text, "Data2");
    if (!field)
        throw ToolError(kExitWrongKind, name + ": no hidden field \"Data2\" in the page (not a send page?)");
    if (field->empty())
        throw ToolError(kExitCheckFailed, name + ": the field \"Data2\" is empty, no packet");
    return {*field, "the field \"Data2\" of " + name};
}

}  // namespace

int RunVerifyPacket(int argc, char** argv) {
    CommandLine args("verify-packet", argc, argv, {"--xml"}, {"--salt", "--salt-file"});
    if (args.WantsHelp()) {
        std::fputs(kVerifyPacketHelp, stdout);
        return kExitOk;
    }
    args.ExpectPositional(0, 1);
    const UploadSalt salt = ChooseSalt(args);
    const PacketSource source = ReadPacket(args);
    const bool summary = !args.Has("--xml");

    const reader::UploadPacketResult read =
        reader::ReadUploadPacket(source.packet, salt, kMaxReportSize);
    if (summary)
        std::printf("packet          %zu characters from %s\n", source.packet.size(),
                    source.words.c_str());
    switch (read.error) {
    case PacketError::None:
    case PacketError::NotBase64:
    case PacketError::NotZlib:
    case PacketError::TooLarge:
    case PacketError::DigestMismatch:
        if (summary) {
            std::printf("digest          %s: %s (%s)\n", read.digest.c_str(),
                        read.error == PacketError::DigestMismatch ? "DOES NOT HOLD" : "holds",
                        salt.source.c_str());
            std::fflush(stdout);
        }
        break;
    default:
        break;
    }
    if (read.error == PacketError::Md5Failed)
        throw ToolError(kExitInternal, "the system's MD5 provider failed");
    if (!read.Ok()) throw ToolError(kExitCheckFailed, read.problem);

    const std::string* report = &read.report;
    if (summary) {
        std::printf("compressed      %zu bytes in %zu Base64 characters\n", read.compressedLength,
                    read.base64Length);
        std::printf("report          %zu bytes:\n", report->size());
    }
    std::fwrite(report->data(), 1, report->size(), stdout);
    if (summary && !report->empty() && report->back() != '\n') std::fputc('\n', stdout);
    return kExitOk;
}

}  // namespace hs::tool
