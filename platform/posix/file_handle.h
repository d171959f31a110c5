// File descriptors carried in the handles of the platform interface (an
// open file, a lock). The descriptor is stored plus one so that descriptor 0
// is not mistaken for "no handle".
#pragma once

#include <cstdint>

#include "platform/platform.h"

namespace hs::posix {

template <class Handle = FileHandle>
inline Handle HandleFromFd(int fd) {
    return reinterpret_cast<Handle>(static_cast<std::uintptr_t>(fd) + 1);
}

template <class Handle>
inline int FdFromHandle(Handle handle) {
    return static_cast<int>(reinterpret_cast<std::uintptr_t>(handle) - 1);
}

}  // namespace hs::posix
