/*
 * Writes and checks the little-endian header in front of a save file's body. Both directions share
 * the offsets and the HScoreVer setting, so a file written under another HScoreVer is refused.
 */
#include "score/save_file_header.h"

#include <cstring>

#include "frame/checksum.h"
#include "frame/settings.h"
#include "score/image_reader.h"
#include "score/image_writer.h"

namespace hs {

namespace {

constexpr std::uint32_t kMagicOffset = 0;
constexpr std::uint32_t kVersionOffset = 4;
constexpr std::uint32_t kChecksumOffset = 8;
constexpr std::uint32_t kFileSizeOffset = 12;
constexpr std::uint32_t kMagicSize = 4;

std::uint32_t BodyChecksum(const unsigned char* data, std::uint32_t size) {
    // The header is left out because it holds this checksum itself. The size must be at least
    // kSaveHeaderSize, or the subtraction wraps.
    return ComputeChecksum(data + kSaveHeaderSize, size - kSaveHeaderSize);
}

}  // namespace

void StoreSaveHeader(unsigned char* header, std::uint32_t size, std::uint32_t bodyChecksum,
                     const char* magic) {
    std::memcpy(header + kMagicOffset, magic, kMagicSize);
    ImageWriter::StoreU32(header + kVersionOffset, static_cast<std::uint32_t>(Settings().HScoreVer));
    ImageWriter::StoreU32(header + kChecksumOffset, bodyChecksum);
    ImageWriter::StoreU32(header + kFileSizeOffset, size);
}

bool SaveHeaderMatches(const unsigned char* data, std::uint32_t size, const char* magic) {
    // This has to come first, as the header reads below and the subtraction in BodyChecksum need
    // those 16 bytes to exist.
    if (size < kSaveHeaderSize) return false;
    if (ImageReader::LoadU32(data + kFileSizeOffset) != size) return false;
    if (std::memcmp(data + kMagicOffset, magic, kMagicSize) != 0) return false;
    if (ImageReader::LoadU32(data + kVersionOffset) !=
        static_cast<std::uint32_t>(Settings().HScoreVer))
        return false;
    // Comes last because it reads the whole body, while the tests before it touch only the header.
    return ImageReader::LoadU32(data + kChecksumOffset) == BodyChecksum(data, size);
}

}  // namespace hs
