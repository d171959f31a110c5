// The whole content of a small file, read into memory with ordinary reads.
// The library's own files (settings, score file, saved games) are read this
// way: another process that cuts such a file short while it is read makes
// the read fail, never the game.
#pragma once

#include <cstdint>

#include "platform/platform.h"

namespace hs {

class FileBytes {
public:
    // Reads the whole existing, non-empty regular file at `path`. False, and
    // empty, when it cannot be read, and when it is larger than `maxSize`
    // bytes: then not a byte of it is read.
    bool Read(const char* path, std::uint32_t maxSize);
    bool Empty() const { return bytes_.Size() == 0; }
    const unsigned char* Data() const { return bytes_.Data(); }
    std::uint32_t Size() const { return bytes_.Size(); }
    void Clear() { bytes_.Clear(); }

private:
    FileBuffer bytes_;
};

// Reads `path` (at most `maxSize` bytes) into `file` and returns true only
// when its companion `path`.crc is exactly 4 bytes holding the file's
// checksum (little-endian). On false `file` is left empty.
bool ReadVerifiedFile(FileBytes& file, const char* path, std::uint32_t maxSize);

// How FindVerifiedFile ended.
enum class FoundFile {
    Verified,  // read, and its companion holds its checksum
    Missing,   // no file of the name in any letter case
    Refused,   // there, but unreadable, ambiguous or not verified
};

// ReadVerifiedFile with the names found as Windows finds them, whatever
// their letter case (Platform::FindFileName): the file's, then its
// companion's (the found name and ".crc"), each in its own case. `found`
// (kMaxPath bytes) is the path of the file read. Every refusal is one line
// of the diagnostics naming the file as `what` ("the settings file"); a
// missing file is left to the caller, for whom it may be no failure.
FoundFile FindVerifiedFile(FileBytes& file, const char* path, std::uint32_t maxSize,
                           const char* what, char* found);

}  // namespace hs
