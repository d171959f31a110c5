// What the platform's load-time entry point (DllMain on Windows, a
// constructor on Linux) calls when the system maps the library. The library
// frame defines it (frame/library_module.cpp); the entry points know only
// this declaration, so that nothing under platform/ reaches up into the
// library.
#pragma once

#include "platform/platform.h"

namespace hs {

// The process-attach step: records the module and its folder, binds the
// resource stores and reads the settings (ReadSettings). Called once, while
// the system holds its loader lock: nothing here shows a window, calls the
// shell, reads the key/value store or creates a folder.
void OnProcessAttach(ModuleHandle module);

}  // namespace hs
