// The set-up the benchmarks run the library in: the memory platform (no
// browser, no sleeps, no error boxes but on the standard error) with the
// library's own file pointing at the built shared library, pages in the
// scratch folder and the system's clock unless a benchmark fixes it
// (`realClock` false, `tick`); and the settings of a game whose storage
// folder, current folder, per-user store and page folder are all in the
// scratch folder.
#pragma once

#include "tests/support/memory_platform.h"

namespace hs::bench {

// Installs the set-up once and returns its platform.
test::MemoryPlatform& UseBenchPlatform();

}  // namespace hs::bench
