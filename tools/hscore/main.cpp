// hscore: the companion tool of the high-score library for game developers
// and portals. Dispatches to the commands and turns their failures into one
// line on standard error and the documented exit status.
#include <cstdio>
#include <cstring>
#include <new>

#include "report/reader/build_version.h"
#include "tools/hscore/commands.h"
#include "tools/hscore/tool_error.h"

namespace {

// The exit status list repeats the meaning of the ExitCode values, and the commands repeat the
// table below, so a change to either has to be made here too.
const char kHelp[] =
    "usage: hscore COMMAND [OPTIONS] [ARGUMENTS]\n"
    "       hscore --help | --version\n"
    "\n"
    "Commands:\n"
    "  sign FILE             write FILE.crc, the checksum companion the library\n"
    "                        needs beside a settings file \"HScoreDll.ini\"\n"
    "  dump [--hscore-ver N | --ini FILE] [--filled] FILE\n"
    "                        check a score file (\"HScoreDll.sav\") or saved game\n"
    "                        and print its table or game in plain words\n"
    "  verify-packet [--salt S | --salt-file F] [--xml] [FILE | -]\n"
    "                        check the digest of an upload packet (from the field\n"
    "                        \"Data2\" of a send page, or bare on standard input)\n"
    "                        and print the score report it carries\n"
    "  manifest [--name NAME] FILE...\n"
    "                        print the release entry (checksums of the game's\n"
    "                        executable, library and settings file) for the\n"
    "                        score server's configuration\n"
    "\n"
    "Options:\n"
    "  --help, -h            this text; hscore COMMAND --help describes a command\n"
    "  --version             the version of this build\n"
    "\n"
    "Exit status:\n"
    "  0  done; every check held\n"
    "  1  a check failed: a damaged score file or saved game, a packet whose\n"
    "     digest does not hold (altered, truncated, another salt) or whose\n"
    "     content does not decode\n"
    "  2  usage error: unknown command or option, missing or surplus argument,\n"
    "     malformed option value\n"
    "  3  a file cannot be read or written\n"
    "  4  input of the wrong kind: not a score file or saved game, a page\n"
    "     without the field \"Data2\", empty input, an empty file to sign\n"
    "  5  internal error (out of memory, MD5 provider failed)\n"
    "Errors are one line on standard error, starting with \"hscore: \".\n";

// run receives only the arguments after the command's name. It returns an exit status or reports a
// failure by throwing, which main handles.
struct Command {
    const char* name;
    int (*run)(int argc, char** argv);
};

// main searches this table by exact name, so a command can be reached only through an entry here.
const Command kCommands[] = {
    {"sign", hs::tool::RunSign},
    {"dump", hs::tool::RunDump},
    {"verify-packet", hs::tool::RunVerifyPacket},
    {"manifest", hs::tool::RunManifest},
};

// Flushes standard output first, so that where both streams go to the same place the error line
// comes after the output it refers to. Returns the code so that main can end with it directly.
int Fail(hs::tool::ExitCode code, const char* message) {
    std::fflush(stdout);
    std::fprintf(stderr, "hscore: %s\n", message);
    return code;
}

}  // namespace

int main(int argc, char** argv) {
    using namespace hs::tool;
    // Without this test argv[1] would be the null pointer that ends the list, and strcmp would
    // read through it.
    if (argc < 2) return Fail(kExitUsage, "no command given (see hscore --help)");
    const char* name = argv[1];
    if (std::strcmp(name, "--help") == 0 || std::strcmp(name, "-h") == 0 ||
        std::strcmp(name, "help") == 0) {
        std::fputs(kHelp, stdout);
        return kExitOk;
    }
    if (std::strcmp(name, "--version") == 0) {
        std::printf("hscore %s\n", hs::reader::BuildVersion());
        return kExitOk;
    }
    for (const Command& command : kCommands) {
        if (std::strcmp(name, command.name) != 0) continue;
        try {
            // Skips the program and command names: for "hscore dump --filled F" argc is 4, and the
            // command gets 2 arguments starting at "--filled".
            const int status = command.run(argc - 2, argv + 2);
            // Output still in the buffer meets a full disk or a closed pipe only when it is
            // flushed. Without this test such a loss could end with the command's success status.
            if (std::fflush(stdout) != 0) return Fail(kExitNoFile, "cannot write standard output");
            return status;
        } catch (const ToolError& error) {
            return Fail(error.Code(), error.what());
        } catch (const std::bad_alloc&) {
            // bad_alloc derives from std::exception, so its handler has to stand before the
            // general one to be chosen.
            return Fail(kExitInternal, "out of memory");
        } catch (const std::exception& error) {
            return Fail(kExitInternal, error.what());
        }
    }
    // Reached only when no name in the table matched, because a matching command returns from
    // within its try block or one of the handlers.
    std::string message = std::string("unknown command \"") + name + "\" (see hscore --help)";
    return Fail(kExitUsage, message.c_str());
}
