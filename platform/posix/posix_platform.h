// The Linux implementation of the platform interface (members defined in
// the files of this folder) and the settings it reads from the environment.
#pragma once

#include "platform/system_services.h"

namespace hs::posix {

// Environment variable that points the machine-wide application-data folder
// somewhere other than /var/games (for tests and packagers).
constexpr const char* kMachineDataEnv = "HSCORE_MACHINE_DATA_DIR";

// Environment variable naming the program that opens the page URL in the
// browser instead of xdg-open (started with the URL as its one argument,
// searched on PATH when it holds no '/'). Tests point it at a recorder.
constexpr const char* kUrlOpenerEnv = "HSCORE_URL_OPENER";

// The Linux services, under the name the tests derive their fakes from.
using PosixPlatform = SystemServices;

}  // namespace hs::posix
