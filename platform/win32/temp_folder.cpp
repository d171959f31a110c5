// The user's temporary folder, where the page file is written.
#include <windows.h>

#include "platform/win32/win32_platform.h"

namespace hs {

bool SystemServices::TempFolder(char* out, std::size_t size) {
    if (size == 0) return false;
    const DWORD length = GetTempPathA(static_cast<DWORD>(size), out);
    // A result of `size` or more is the buffer size the path would need.
    return length > 0 && length < size;
}

}  // namespace hs
