// Where the score and saved-game files live. Every write goes to the
// storage folder; a read tries the storage folder first and then the bare
// file name, resolved against the process's current folder.
#pragma once

#include "frame/mapped_file.h"
#include "platform/platform.h"

namespace hs {

// StorageFolder, a separator and `fileName` into `out` (kMaxPath bytes).
// False when the path does not fit, and when there is no storage folder
// (the settings were not read): the files are then never written, rather
// than landing in the root folder of the drive or the system.
bool StoragePath(const char* fileName, char* out);

// Opens `fileName` read-only, from the storage folder or else by its bare
// name. False when neither opens.
bool OpenStoredFile(const char* fileName, MappedFile& file);

}  // namespace hs
