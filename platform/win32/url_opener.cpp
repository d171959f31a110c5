// Opens a URL with the shell's default action: the default browser for a
// file URL of an HTML page.
#include <windows.h>
#include <shellapi.h>

#include "platform/win32/win32_platform.h"

namespace hs {

void SystemServices::OpenUrl(const char* url) {
    if (!url) return;
    ShellExecuteA(nullptr, nullptr, url, nullptr, nullptr, SW_SHOW);
}

}  // namespace hs
