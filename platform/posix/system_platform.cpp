#include "platform/posix/posix_platform.h"

namespace hs {

// Never destroyed, so that static objects destroyed at unload may still call
// the platform.
Platform& SystemPlatform() {
    static posix::PosixPlatform* const platform = new posix::PosixPlatform;
    return *platform;
}

}  // namespace hs
