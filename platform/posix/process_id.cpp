// The identifier of the calling process.
#include <unistd.h>

#include "platform/posix/posix_platform.h"

namespace hs {

std::uint32_t SystemServices::ProcessId() { return static_cast<std::uint32_t>(getpid()); }

}  // namespace hs
