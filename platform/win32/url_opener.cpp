// Opens a URL with the shell's default action: the default browser for a
// file URL of an HTML page.
#include <windows.h>
#include <shellapi.h>

#include "platform/win32/win32_platform.h"

namespace hs {

bool SystemServices::OpenUrl(const char* url) {
    if (!url) return false;
    // A result above 32 is success; the shell leaves the reason of a failure
    // as the last error.
    return reinterpret_cast<INT_PTR>(ShellExecuteA(nullptr, nullptr, url, nullptr, nullptr, SW_SHOW)) > 32;
}

}  // namespace hs
