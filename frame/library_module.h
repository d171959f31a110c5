// The library's own module and folder, recorded at process attach, and the
// library's start-up in its two steps.
#pragma once

#include "platform/platform.h"

namespace hs {

// The handle of the library's own loaded module.
ModuleHandle LibraryModule();
// The library's folder without a trailing separator (kMaxPath bytes).
const char* ModuleFolder();

// The process-attach step: records the module and its folder, binds the
// resource stores and reads the settings (ReadSettings). Called once by the
// platform's load-time entry point (DllMain on Windows, a constructor on
// Linux), which runs while the system holds its loader lock: nothing here
// shows a window, calls the shell, reads the key/value store or creates a
// folder.
void OnProcessAttach(ModuleHandle module);

// The rest of the start-up (CompleteSettings: the error box, the game-center
// values, the storage folder), once after each process attach. Every export
// calls it before it acts (exports/export_guard.h); later calls return at
// once.
void CompleteStartUp();

}  // namespace hs
