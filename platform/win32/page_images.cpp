// Where the pages take their images from: the folder KRHSImages beside the
// DLL, always.
#include "platform/bounded_copy.h"
#include "platform/win32/win32_platform.h"

namespace hs {

bool SystemServices::PageImagesPath(const char* libraryPath, char* out, std::size_t size) {
    return CopyBounded(libraryPath, out, size);
}

}  // namespace hs
