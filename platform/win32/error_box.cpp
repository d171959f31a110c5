// The modal error box: no owner window, the error icon and one OK button.
#include <windows.h>

#include "platform/win32/win32_platform.h"

namespace hs {

void SystemServices::ShowErrorBox(const char* text, const char* caption) {
    MessageBoxA(nullptr, text, caption, MB_ICONERROR);
}

}  // namespace hs
