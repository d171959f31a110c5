// Fuzz target of `hscore dump`: the command as the tool runs it, on a file
// whose bytes are the input (a score file or saved game, damaged in any
// way). The header is left as it is: the tool checks it itself and decodes
// the body whatever the checks say. The length of the input chooses the
// options: none, --filled, or --hscore-ver 1.
#include <sys/mman.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <new>
#include <string>

#include "tools/hscore/commands.h"
#include "tools/hscore/tool_error.h"
#include "tool_input_file.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    hs::fuzz::SilenceStandardOutput();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string path = hs::fuzz::InputFile("dump-input", data, size);
    std::string filled = "--filled", version = "--hscore-ver", one = "1";
    char* plain[] = {&path[0]};
    char* onlyFilled[] = {&filled[0], &path[0]};
    char* checked[] = {&version[0], &one[0], &path[0]};
    try {
        switch (size % 3) {
            case 0: hs::tool::RunDump(1, plain); break;
            case 1: hs::tool::RunDump(2, onlyFilled); break;
            default: hs::tool::RunDump(3, checked); break;
        }
    } catch (const hs::tool::ToolError&) {  // the tool's documented failures
    }
    return 0;
}
