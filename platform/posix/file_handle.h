// File descriptors carried in the opaque FileHandle of the platform
// interface. The descriptor is stored plus one so that descriptor 0 is not
// mistaken for "no handle".
#pragma once

#include <cstdint>

#include "platform/platform.h"

namespace hs::posix {

inline FileHandle HandleFromFd(int fd) {
    return reinterpret_cast<FileHandle>(static_cast<std::uintptr_t>(fd) + 1);
}

inline int FdFromHandle(FileHandle handle) {
    return static_cast<int>(reinterpret_cast<std::uintptr_t>(handle) - 1);
}

}  // namespace hs::posix
