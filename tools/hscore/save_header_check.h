// Each check the library makes of the 16-byte header of a score file or
// saved game, held apart so that the tool can say which one fails:
//   0  Magic     "HS13" (score file) or "ST13" (saved game)
//   4  Version   the game's HScoreVer setting when the file was written
//   8  Checksum  checksum of every byte from offset 16 to the end
//   12 FileSize  total size of the file
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace hs::tool {

enum class StoredFileKind { ScoreFile, SavedGame, Unknown };

struct SaveHeaderCheck {
    StoredFileKind kind = StoredFileKind::Unknown;
    std::string tag;                 // the first (up to) 4 bytes as they are
    std::uint32_t actualSize = 0;
    bool complete = false;           // at least the 16 header bytes
    std::uint32_t headerSize = 0;    // FileSize
    std::uint32_t version = 0;       // Version
    std::optional<std::int32_t> expectedVersion;
    std::uint32_t storedChecksum = 0;
    std::uint32_t computedChecksum = 0;

    bool SizeHolds() const { return complete && headerSize == actualSize; }
    // True also when no version was expected: the check was not made.
    bool VersionHolds() const {
        return complete && (!expectedVersion || version == static_cast<std::uint32_t>(*expectedVersion));
    }
    bool ChecksumHolds() const { return complete && storedChecksum == computedChecksum; }
    bool Holds() const { return SizeHolds() && VersionHolds() && ChecksumHolds(); }
};

// Examines a whole file image of `size` bytes. The kind comes from the tag
// alone, so that a truncated file still shows what it was.
SaveHeaderCheck CheckSaveHeader(const unsigned char* data, std::uint32_t size,
                                std::optional<std::int32_t> expectedVersion);

// Asks the library's own header test (as used when it loads a file) whether
// it accepts the image with the game's HScoreVer equal to `version`.
bool LibraryAcceptsHeader(const unsigned char* data, std::uint32_t size, StoredFileKind kind,
                          std::int32_t version);

}  // namespace hs::tool
