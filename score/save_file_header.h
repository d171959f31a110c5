// The 16-byte header that starts the score file and every saved-game file:
//   0  Magic     four ASCII characters, the kind of file
//   4  Version   the HScoreVer setting at the time of writing
//   8  Checksum  ComputeChecksum over every byte from offset 16 to the end
//   12 FileSize  total size of the file, header included
#pragma once

#include <cstdint>

namespace hs {

constexpr std::uint32_t kSaveHeaderSize = 16;

// Kind tags.
constexpr char kScoreFileMagic[] = "HS13";
constexpr char kGameFileMagic[] = "ST13";

// Fills the 16 bytes of the header of a file of `size` bytes in all whose
// bytes after the header have the checksum `bodyChecksum`.
void StoreSaveHeader(unsigned char* header, std::uint32_t size, std::uint32_t bodyChecksum,
                     const char* magic);

// True when `size` bytes of file content carry a header that holds, checked
// in this order: at least 16 bytes, FileSize equal to the size, the expected
// magic, the current HScoreVer, the checksum of the rest.
bool SaveHeaderMatches(const unsigned char* data, std::uint32_t size, const char* magic);

}  // namespace hs
