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

// Environment variable that turns the diagnostics' lines on: "stderr" for
// the standard error, any other value names a file the lines are appended
// to. Unset or empty: no line anywhere.
constexpr const char* kLogEnv = "HSCORE_LOG";

// Where the diagnostics' lines go, for one value of HSCORE_LOG (null when
// it is unset). A file that cannot be opened sends the lines to the
// standard error, after one line that says so.
class DiagnosticsSink {
public:
    explicit DiagnosticsSink(const char* setting);
    ~DiagnosticsSink();
    DiagnosticsSink(const DiagnosticsSink&) = delete;
    DiagnosticsSink& operator=(const DiagnosticsSink&) = delete;

    bool Wanted() const { return fd_ >= 0; }
    // Writes `line` and a line end in one write, so that the lines of
    // several processes appending to one file stay whole.
    void Write(const char* line) const;

private:
    int fd_ = -1;
    bool owned_ = false;
};

// The Linux services, under the name the tests derive their fakes from.
using PosixPlatform = SystemServices;

}  // namespace hs::posix
