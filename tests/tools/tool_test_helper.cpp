// Small operations the tests of hscore need, done with the library's own
// code so that they are independent of the tool under test:
//
//   tool_test_helper verify-companion FILE   exit 0 when the library's
//                                            companion check accepts FILE
//   tool_test_helper flip FILE OFFSET        inverts the bits of one byte
//   tool_test_helper patch-u32 FILE OFFSET VALUE
//                                            overwrites 4 bytes, little-endian
//   tool_test_helper reseal FILE             recomputes the header checksum of a
//                                            score file or saved game, so that
//                                            damage behind it passes that check
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "frame/checksum.h"
#include "frame/file_bytes.h"
#include "frame/settings.h"
#include "score/save_file_header.h"

namespace {

std::vector<unsigned char> Read(const char* path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

bool Write(const char* path, const std::vector<unsigned char>& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    return static_cast<bool>(out);
}

void StoreU32(unsigned char* at, unsigned long value) {
    for (int i = 0; i < 4; ++i) at[i] = static_cast<unsigned char>(value >> (8 * i));
}

}  // namespace

int main(int argc, char** argv) {
    const std::string command = argc > 1 ? argv[1] : "";
    if (command == "verify-companion" && argc == 3) {
        hs::FileBytes file;
        return hs::ReadVerifiedFile(file, argv[2], hs::kMaxSettingsFileSize) ? 0 : 1;
    }
    if (command == "flip" && argc == 4) {
        std::vector<unsigned char> bytes = Read(argv[2]);
        const unsigned long offset = std::strtoul(argv[3], nullptr, 0);
        if (offset >= bytes.size()) return 2;
        bytes[offset] = static_cast<unsigned char>(~bytes[offset]);
        return Write(argv[2], bytes) ? 0 : 2;
    }
    if (command == "patch-u32" && argc == 5) {
        std::vector<unsigned char> bytes = Read(argv[2]);
        const unsigned long offset = std::strtoul(argv[3], nullptr, 0);
        if (offset + 4 > bytes.size()) return 2;
        StoreU32(bytes.data() + offset, std::strtoul(argv[4], nullptr, 0));
        return Write(argv[2], bytes) ? 0 : 2;
    }
    if (command == "reseal" && argc == 3) {
        std::vector<unsigned char> bytes = Read(argv[2]);
        if (bytes.size() < hs::kSaveHeaderSize) return 2;
        StoreU32(bytes.data() + 8, hs::ComputeChecksum(bytes.data() + hs::kSaveHeaderSize,
                                                       static_cast<std::uint32_t>(bytes.size() - hs::kSaveHeaderSize)));
        return Write(argv[2], bytes) ? 0 : 2;
    }
    std::fprintf(stderr,
                 "usage: tool_test_helper verify-companion FILE | flip FILE OFFSET | "
                 "patch-u32 FILE OFFSET VALUE | "
                 "reseal FILE\n");
    return 2;
}
