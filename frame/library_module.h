// The library's own module and folder, recorded at process attach, and the
// library's start-up in its two steps.
#pragma once

#include "platform/platform.h"
#include "platform/process_attach.h"

namespace hs {

// The handle of the library's own loaded module.
ModuleHandle LibraryModule();
// The library's folder without a trailing separator (kMaxPath bytes).
const char* ModuleFolder();

// OnProcessAttach (platform/process_attach.h) is the first step of the
// start-up, called by the platform's load-time entry point.

// The rest of the start-up (CompleteSettings: the error box, the game-center
// values, the storage folder), once after each process attach. Every export
// calls it before it acts (exports/export_guard.h); later calls return at
// once.
void CompleteStartUp();

}  // namespace hs
