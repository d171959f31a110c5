// The exit statuses of every hscore command.
#pragma once

namespace hs::tool {

enum ExitCode : int {
    kExitOk = 0,         // the command did its work and every check held
    kExitCheckFailed = 1,  // a damaged file, a digest that does not hold, a packet that does not decode
    kExitUsage = 2,      // unknown command or option, missing or surplus argument
    kExitNoFile = 3,     // a file that cannot be read or written
    kExitWrongKind = 4,  // input of another kind: not a score file or saved game,
                         // a page without the field "Data2", an empty file to sign
    kExitInternal = 5,   // out of memory or another fault of the tool itself
};

}  // namespace hs::tool
