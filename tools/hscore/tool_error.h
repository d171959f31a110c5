// The failure of a command: one line of text for standard error and the exit
// status that goes with it. Thrown by the commands, caught in main.
#pragma once

#include <stdexcept>
#include <string>

#include "tools/hscore/exit_codes.h"

namespace hs::tool {

class ToolError : public std::runtime_error {
public:
    ToolError(ExitCode code, const std::string& message)
        : std::runtime_error(message), code_(code) {}
    ExitCode Code() const { return code_; }

private:
    ExitCode code_;
};

}  // namespace hs::tool
