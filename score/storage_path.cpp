#include "score/storage_path.h"

#include <cstring>

#include "frame/settings.h"

namespace hs {

bool StoragePath(const char* fileName, char* out) {
    const char* folder = Settings().StorageFolder;
    const std::size_t folderLength = std::strlen(folder);
    if (folderLength == 0) return false;
    const std::size_t nameLength = std::strlen(fileName);
    if (folderLength + 1 + nameLength + 1 > kMaxPath) return false;
    std::memcpy(out, folder, folderLength);
    out[folderLength] = kPathSeparator;
    std::memcpy(out + folderLength + 1, fileName, nameLength + 1);
    return true;
}

bool ReadStoredFile(const char* fileName, std::uint32_t maxSize, FileBytes& file) {
    char path[kMaxPath];
    if (StoragePath(fileName, path) && file.Read(path, maxSize)) return true;
    return std::strlen(fileName) < kMaxPath && file.Read(fileName, maxSize);
}

}  // namespace hs
