/*
 * Returns the version text compiled in from a macro the build must define.
 */
#include "report/reader/build_version.h"

#ifndef HSCORE_BUILD_VERSION
#error "HSCORE_BUILD_VERSION is set by the build from the project's version"
#endif

namespace hs::reader {

const char* BuildVersion() { return HSCORE_BUILD_VERSION; }

}  // namespace hs::reader
