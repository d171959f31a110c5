// The name of the user the process runs as.
#include <windows.h>

#include "platform/win32/win32_platform.h"

namespace hs {

bool SystemServices::UserName(char* out, std::size_t size) {
    DWORD length = static_cast<DWORD>(size);
    return GetUserNameA(out, &length) != 0;
}

}  // namespace hs
