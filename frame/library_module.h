// The library's own module and folder, recorded at process attach.
#pragma once

#include "platform/platform.h"

namespace hs {

// The handle of the library's own loaded module.
ModuleHandle LibraryModule();
// The library's folder without a trailing separator (kMaxPath bytes).
const char* ModuleFolder();

// The process-attach step: records the module and its folder, binds the
// resource stores and loads the settings. Called once by the platform's
// load-time entry point (DllMain on Windows, a constructor on Linux).
void OnProcessAttach(ModuleHandle module);

}  // namespace hs
