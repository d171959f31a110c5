// Where the score and saved-game files live. Every write goes to the
// storage folder; a read tries the storage folder first and then the bare
// file name, resolved against the process's current folder.
#pragma once

#include "frame/file_bytes.h"
#include "platform/platform.h"

namespace hs {

// StorageFolder, a separator and `fileName` into `out` (kMaxPath bytes).
// False when the path does not fit, and when there is no storage folder
// (the settings were not read): the files are then never written, rather
// than landing in the root folder of the drive or the system.
bool StoragePath(const char* fileName, char* out);

// The largest files read or written: a score file of 256 MiB holds a table
// of 1,000 slots of games 4,000 score changes long; a saved game of 64 MiB
// one game a million changes long. A larger file is never read, so that a
// crafted one costs neither the time nor the memory of its size.
constexpr std::uint32_t kMaxScoreFileSize = 256u << 20;
constexpr std::uint32_t kMaxGameFileSize = 64u << 20;

// What a failed read of a stored file tells the diagnostics: `unreadable`
// when the file is there and cannot be read, `missing` (may be null: no
// failure) when it is at neither place.
struct StoredFileWords {
    const char* unreadable;
    const char* missing;
};

// Reads `fileName` whole, from the storage folder or else by its bare name.
// False when neither can be read within `maxSize` bytes.
bool ReadStoredFile(const char* fileName, std::uint32_t maxSize, FileBytes& file,
                    StoredFileWords words);

}  // namespace hs
