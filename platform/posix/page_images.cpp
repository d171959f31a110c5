// Where the pages take their images from: the folder KRHSImages beside the
// library, as on Windows; for a library installed without it (the system's,
// of the libhscoredll1 package), that of its install's data folder.
#include <climits>
#include <cstdlib>
#include <string>

#include "platform/bounded_copy.h"
#include "platform/posix/folder_tree.h"
#include "platform/posix/posix_platform.h"

// The install's data folder of the library (share/HScoreDll) as seen from
// the library's folder (lib); set by the build from the install folders.
#ifndef HSCORE_DATA_FROM_LIBRARY
#define HSCORE_DATA_FROM_LIBRARY "../share/HScoreDll"
#endif

namespace hs {

using namespace posix;

namespace {
constexpr char kImagesFolder[] = "KRHSImages";
}

bool SystemServices::PageImagesPath(const char* libraryPath, char* out, std::size_t size) {
    const std::string folder = ParentFolder(libraryPath);
    if (!IsFolder(folder + "/" + kImagesFolder)) {
        char data[PATH_MAX];
        const std::string installed = folder + "/" + HSCORE_DATA_FROM_LIBRARY;
        if (realpath(installed.c_str(), data) && IsFolder(std::string(data) + "/" + kImagesFolder))
            return CopyBounded((std::string(data) + "/").c_str(), out, size);
    }
    return CopyBounded(libraryPath, out, size);
}

}  // namespace hs
