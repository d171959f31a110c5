// Where the pages take their images from: the folder KRHSImages beside the
// DLL, always.
#include <cstring>

#include "platform/win32/win32_platform.h"

namespace hs {

bool SystemServices::PageImagesPath(const char* libraryPath, char* out, std::size_t size) {
    const std::size_t length = std::strlen(libraryPath);
    if (length >= size) return false;
    std::memcpy(out, libraryPath, length + 1);
    return true;
}

}  // namespace hs
