#include "platform/win32/win32_platform.h"

namespace hs {

// Never destroyed, so that static objects destroyed at unload may still call
// the platform.
Platform& SystemPlatform() {
    static win32::Win32Platform* const platform = new win32::Win32Platform;
    return *platform;
}

}  // namespace hs
