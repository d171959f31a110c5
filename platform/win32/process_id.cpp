// The identifier of the calling process.
#include <windows.h>

#include "platform/win32/win32_platform.h"

namespace hs {

std::uint32_t SystemServices::ProcessId() { return GetCurrentProcessId(); }

}  // namespace hs
