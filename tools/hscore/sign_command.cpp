// hscore sign FILE: writes FILE.crc, the checksum companion that makes the
// library accept FILE (a game's HScoreDll.ini).
#include <cinttypes>
#include <cstdio>
#include <limits>

#include "frame/checksum.h"
#include "frame/companion.h"
#include "tools/hscore/command_line.h"
#include "tools/hscore/commands.h"
#include "tools/hscore/file_bytes.h"
#include "tools/hscore/tool_error.h"

namespace hs::tool {

const char kSignHelp[] =
    "usage: hscore sign FILE\n"
    "\n"
    "Writes FILE.crc, the checksum companion of FILE: the 4 bytes of FILE's\n"
    "checksum, little-endian. The library reads its settings file\n"
    "\"HScoreDll.ini\" only when the companion \"HScoreDll.ini.crc\" beside it\n"
    "holds the checksum of the file's present bytes, so sign the file again\n"
    "after every change. An existing FILE.crc is replaced.\n"
    "\n"
    "Exit status: 0 written; 2 usage error; 3 FILE cannot be read or FILE.crc\n"
    "cannot be written; 4 FILE is empty or 4 GiB or larger (the library never\n"
    "accepts such a file).\n";

int RunSign(int argc, char** argv) {
    CommandLine args("sign", argc, argv, {}, {});
    if (args.WantsHelp()) {
        std::fputs(kSignHelp, stdout);
        return kExitOk;
    }
    args.ExpectPositional(1, 1);
    const std::string path = args.Positional()[0];

    const Bytes bytes = ReadWholeFile(path);
    if (bytes.empty())
        throw ToolError(kExitWrongKind,
                        path + ": empty file; the library never accepts an empty file, so it is not signed");
    if (bytes.size() > std::numeric_limits<std::uint32_t>::max())
        throw ToolError(kExitWrongKind, path + ": 4 GiB or larger; the library cannot read it");

    const std::uint32_t checksum =
        ComputeChecksum(bytes.data(), static_cast<std::uint32_t>(bytes.size()));
    const unsigned char companion[4] = {
        static_cast<unsigned char>(checksum), static_cast<unsigned char>(checksum >> 8),
        static_cast<unsigned char>(checksum >> 16), static_cast<unsigned char>(checksum >> 24)};
    const std::string companionPath = path + kCompanionSuffix;
    ReplaceWholeFile(companionPath, companion, sizeof companion);

    std::printf("%s: checksum 0x%08" PRIX32 " of %zu bytes, bytes %02X %02X %02X %02X\n",
                companionPath.c_str(), checksum, bytes.size(), companion[0], companion[1],
                companion[2], companion[3]);
    return kExitOk;
}

}  // namespace hs::tool
