#include "tools/hscore/save_header_check.h"

#include <cstring>

#include "frame/checksum.h"
#include "frame/settings.h"
#include "score/image_reader.h"
#include "score/save_file_header.h"

namespace hs::tool {

namespace {

constexpr std::uint32_t kTagSize = 4;
constexpr std::uint32_t kVersionOffset = 4;
constexpr std::uint32_t kChecksumOffset = 8;
constexpr std::uint32_t kFileSizeOffset = 12;

}  // namespace

SaveHeaderCheck CheckSaveHeader(const unsigned char* data, std::uint32_t size,
                                std::optional<std::int32_t> expectedVersion) {
    SaveHeaderCheck check;
    check.actualSize = size;
    check.expectedVersion = expectedVersion;
    check.tag.assign(reinterpret_cast<const char*>(data), size < kTagSize ? size : kTagSize);
    if (check.tag == kScoreFileMagic)
        check.kind = StoredFileKind::ScoreFile;
    else if (check.tag == kGameFileMagic)
        check.kind = StoredFileKind::SavedGame;

    check.complete = size >= kSaveHeaderSize;
    if (!check.complete) return check;
    check.version = ImageReader::LoadU32(data + kVersionOffset);
    check.storedChecksum = ImageReader::LoadU32(data + kChecksumOffset);
    check.headerSize = ImageReader::LoadU32(data + kFileSizeOffset);
    check.computedChecksum = ComputeChecksum(data + kSaveHeaderSize, size - kSaveHeaderSize);
    return check;
}

bool LibraryAcceptsHeader(const unsigned char* data, std::uint32_t size, StoredFileKind kind,
                          std::int32_t version) {
    if (kind == StoredFileKind::Unknown) return false;
    // The tool has no settings of its own; the test reads the version from
    // the settings record.
    const std::int32_t previous = Settings().HScoreVer;
    Settings().HScoreVer = version;
    const bool accepted = SaveHeaderMatches(
        data, size, kind == StoredFileKind::ScoreFile ? kScoreFileMagic : kGameFileMagic);
    Settings().HScoreVer = previous;
    return accepted;
}

}  // namespace hs::tool
