/*
 * Joins a file name to the storage folder, and reads a stored file whole from there or else by its
 * bare name, telling the diagnostics why a read failed.
 */
#include "score/storage_path.h"

#include <cstring>

#include "frame/diagnostics.h"
#include "frame/settings.h"

namespace hs {

bool StoragePath(const char* fileName, char* out) {
    const char* folder = Settings().StorageFolder;
    const std::size_t folderLength = std::strlen(folder);
    if (folderLength == 0) return false;
    const std::size_t nameLength = std::strlen(fileName);
    // The two ones count the separator and the terminating zero: a folder of 10 characters and a
    // name of 13 need 25 bytes.
    if (folderLength + 1 + nameLength + 1 > kMaxPath) return false;
    std::memcpy(out, folder, folderLength);
    out[folderLength] = kPathSeparator;
    std::memcpy(out + folderLength + 1, fileName, nameLength + 1);
    return true;
}

bool ReadStoredFile(const char* fileName, std::uint32_t maxSize, FileBytes& file,
                    StoredFileWords words) {
    char path[kMaxPath];
    const bool stored = StoragePath(fileName, path);
    if (stored && file.Read(path, maxSize)) return true;
    // Asked before the second read, whose own error could replace this one.
    const bool missing = !stored || Sys().LastErrorIsNotFound();
    if (!missing) ReportSystemFailure(words.unreadable, path);
    if (std::strlen(fileName) < kMaxPath && file.Read(fileName, maxSize)) return true;
    if (missing && words.missing) ReportFailure(words.missing, stored ? path : fileName);
    return false;
}

}  // namespace hs
