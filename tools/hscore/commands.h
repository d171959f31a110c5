// The commands of hscore. Each takes the arguments after its own name,
// prints its results on standard output and returns an ExitCode; failures
// are thrown as ToolError and printed by main.
#pragma once

namespace hs::tool {

// hscore sign FILE
int RunSign(int argc, char** argv);
extern const char kSignHelp[];

// hscore dump [--hscore-ver N | --ini FILE] [--filled] FILE
int RunDump(int argc, char** argv);
extern const char kDumpHelp[];

// hscore verify-packet [--salt S | --salt-file F] [--xml] [FILE | -]
int RunVerifyPacket(int argc, char** argv);
extern const char kVerifyPacketHelp[];

// hscore manifest [--name NAME] FILE...
int RunManifest(int argc, char** argv);
extern const char kManifestHelp[];

}  // namespace hs::tool
