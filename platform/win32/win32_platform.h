// The Windows implementation of the platform interface: each service is a
// thin call of the Win32 function it is named after (see the .cpp files,
// one per concept).
#pragma once

#include "platform/system_services.h"

namespace hs::win32 {

using Win32Platform = SystemServices;

}  // namespace hs::win32
