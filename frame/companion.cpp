/*
 * Builds the name of a file's checksum companion and compares the companion's bytes with a
 * checksum computed afresh from the data.
 */
#include "frame/companion.h"

#include <cstring>

#include "frame/checksum.h"

namespace hs {

bool CompanionName(const char* name, char* out, std::size_t size) {
    std::size_t nameLength = std::strlen(name);
    std::size_t suffixLength = std::strlen(kCompanionSuffix);
    // The 1 is for the terminator: a 10-character name needs 15 bytes with ".crc".
    if (nameLength + suffixLength + 1 > size) return false;
    std::memcpy(out, name, nameLength);
    std::memcpy(out + nameLength, kCompanionSuffix, suffixLength + 1);
    return true;
}

bool CompanionMatches(const void* data, std::uint32_t size, const void* companion,
                      std::uint32_t companionSize) {
    if (companionSize != 4) return false;
    const unsigned char* b = static_cast<const unsigned char*>(companion);
    // Assembled by shifts, so the host's byte order doesn't matter: 78 56 34 12 gives 0x12345678.
    std::uint32_t stored = std::uint32_t(b[0]) | std::uint32_t(b[1]) << 8 |
                           std::uint32_t(b[2]) << 16 | std::uint32_t(b[3]) << 24;
    return ComputeChecksum(data, size) == stored;
}

}  // namespace hs
