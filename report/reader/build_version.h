// The version of this build (the project's, from CMake), for the programs
// that print it: hscore-server and hscore (--version, the server's start-up
// line and its metrics).
#pragma once

namespace hs::reader {

// "1.0.0": major.minor.patch.
const char* BuildVersion();

}  // namespace hs::reader
