#include "platform/system_services.h"

namespace hs {

// Never destroyed, so that static objects destroyed at unload may still call
// the platform.
Platform& SystemPlatform() {
    static SystemServices* const platform = new SystemServices;
    return *platform;
}

}  // namespace hs
