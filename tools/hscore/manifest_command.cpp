// hscore manifest [--name NAME] FILE...: prints the entry of a game's release
// for the score server's configuration: the checksums that the library puts
// into every report as REx (the game's executable), RDl (the library) and
// RIn (the settings file).
#include <cstdio>
#include <limits>
#include <string>

#include "frame/checksum.h"
#include "frame/config_map.h"
#include "frame/settings_parser.h"
#include "tools/hscore/command_line.h"
#include "tools/hscore/commands.h"
#include "tools/hscore/file_bytes.h"
#include "tools/hscore/tool_error.h"

namespace hs::tool {

const char kManifestHelp[] =
    "usage: hscore manifest [--name NAME] FILE...\n"
    "\n"
    "Prints the [[games.releases]] entry of one release of a game, to paste\n"
    "into the score server's configuration under the game's [[games]]. Give\n"
    "the three files as they ship: the settings file \"HScoreDll.ini\", the\n"
    "library (\"HScoreDll.dll\", or \"libHScoreDll.so\" also under a versioned\n"
    "name such as its SONAME \"libHScoreDll.so.1\") and the game's\n"
    "executable (any other name). Their checksums are the ones the library\n"
    "reports with every score (RIn, RDl and REx), printed as the report\n"
    "prints them: signed decimal.\n"
    "\n"
    "  --name NAME  the release's name; by default the GameVer of the\n"
    "               settings file, else the executable's file name\n"
    "\n"
    "Exit status: 0 printed; 2 usage error (a kind of file missing or given\n"
    "twice); 3 a file cannot be read; 4 a file of 4 GiB or more.\n";

namespace {

// The values index the two tables below and the path and checksum arrays of RunManifest, and
// kKinds is their size. Their order is also the order of the printed lines, so all must change
// together.
enum FileKind { kExecutable, kLibrary, kSettings, kKinds };
const char* const kKindWords[kKinds] = {"the game's executable", "the library", "the settings file"};
const char* const kKeys[kKinds] = {"exe", "library", "settings"};

// A path without a slash is already a bare name and is returned whole.
std::string BaseName(const std::string& path) {
    const std::size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// Changes ASCII letters only and does not depend on the locale, so "HSCOREDLL.INI" is recognised
// under any language setting.
std::string Lower(std::string text) {
    for (char& c : text)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return text;
}

// "libhscoredll.so", or that name followed by a version: ".1", ".1.0.0".
bool IsLinuxLibraryName(const std::string& name) {
    static const std::string kStem = "libhscoredll.so";
    // A name shorter than the stem compares unequal here, so the loop below starts within the name
    // or exactly at its end.
    if (name.compare(0, kStem.size(), kStem) != 0) return false;
    // Tells whether the previous character was a digit. A dot has to follow the stem or a digit
    // and must not be last, so ".so.1.0.0" passes while ".so.", ".so..1" and ".so1" are refused.
    bool digit = false;
    for (std::size_t i = kStem.size(); i < name.size(); ++i) {
        const char c = name[i];
        if (c == '.' && (i == kStem.size() || digit) && i + 1 < name.size()) {
            digit = false;
        } else if (c >= '0' && c <= '9' && i > kStem.size()) {
            digit = true;
        } else {
            return false;
        }
    }
    return true;
}

// Whatever is not recognised counts as the executable. A renamed library therefore shows up in
// RunManifest as a second executable and ends in a usage error.
FileKind KindOf(const std::string& path) {
    const std::string name = Lower(BaseName(path));
    if (name == "hscoredll.ini") return kSettings;
    if (name == "hscoredll.dll" || IsLinuxLibraryName(name)) return kLibrary;
    return kExecutable;
}

// A TOML basic string.
std::string Quoted(const std::string& text) {
    std::string out = "\"";
    for (const char c : text) {
        // Seen as unsigned, bytes from 0x80 up are not mistaken for control characters, so UTF-8
        // names pass through unchanged.
        const auto byte = static_cast<unsigned char>(c);
        if (c == '"' || c == '\\') {
            out += '\\';
            out += c;
        } else if (byte < 0x20 || byte == 0x7F) {
            char escape[8];
            std::snprintf(escape, sizeof escape, "\\u%04X", byte);
            out += escape;
        } else {
            out += c;
        }
    }
    return out + "\"";
}

// A file name for a comment: one line, nothing that ends it.
std::string CommentText(const std::string& text) {
    std::string out;
    // A line break in a file name would end the comment and turn the rest into configuration text,
    // so control characters become '?'.
    for (const char c : text) out += static_cast<unsigned char>(c) < 0x20 ? '?' : c;
    return out;
}

// Callback for ParseSettingsText. The context must be the ConfigMap that GameVerOf passes along
// with it.
void KeepEntry(const char* key, const char* value, void* context) {
    static_cast<ConfigMap*>(context)->Set(key, value);
}

// The GameVer of a settings text, as the library keeps it (7 characters).
std::string GameVerOf(const Bytes& settings) {
    ConfigMap map;
    ParseSettingsText(settings.data(), static_cast<std::uint32_t>(settings.size()), KeepEntry, &map);
    const char* value = map.Get("GameVer", nullptr);
    // The text is copied into the result before the local map is destroyed. "1.2.3-beta" is cut to
    // "1.2.3-b", and a missing key gives an empty text, which makes RunManifest fall back to the
    // executable's name.
    return value ? std::string(value).substr(0, 7) : std::string();
}

}  // namespace

// Reads and checks all files before it prints anything, so a missing kind or an unreadable file
// does not leave half an entry on standard output.
int RunManifest(int argc, char** argv) {
    CommandLine args("manifest", argc, argv, {}, {"--name"});
    if (args.WantsHelp()) {
        std::fputs(kManifestHelp, stdout);
        return kExitOk;
    }
    // The largest size_t value sets no practical upper limit. The test for two files of one kind
    // is what holds the number to three.
    args.ExpectPositional(1, static_cast<std::size_t>(-1));
    std::string paths[kKinds];
    std::int32_t checksums[kKinds] = {};
    Bytes settings;
    for (const std::string& path : args.Positional()) {
        const FileKind kind = KindOf(path);
        if (!paths[kind].empty())
            args.UsageError("two files for " + std::string(kKindWords[kind]) + ": " + paths[kind] +
                            " and " + path);
        paths[kind] = path;
        const Bytes bytes = ReadWholeFile(path);
        if (bytes.size() > std::numeric_limits<std::uint32_t>::max())
            throw ToolError(kExitWrongKind, path + ": 4 GiB or larger; the library cannot checksum it");
        // The 32-bit checksum is reread as signed to match the report: 4294967295 is printed as
        // -1.
        checksums[kind] = static_cast<std::int32_t>(
            ComputeChecksum(bytes.data(), static_cast<std::uint32_t>(bytes.size())));
        // Kept for GameVerOf, which runs after the loop because the files may be given in any
        // order.
        if (kind == kSettings) settings = bytes;
    }
    for (int kind = 0; kind < kKinds; ++kind)
        if (paths[kind].empty())
            args.UsageError(std::string("no file for ") + kKindWords[kind] +
                            " (HScoreDll.ini, HScoreDll.dll or libHScoreDll.so, and the executable)");

    std::string name = args.Has("--name") ? args.Value("--name") : GameVerOf(settings);
    // Covers an empty --name as well: it falls back to the executable's file name and not to
    // GameVer.
    if (name.empty()) name = BaseName(paths[kExecutable]);

    std::printf("[[games.releases]]\n");
    std::printf("name = %s\n", Quoted(name).c_str());
    for (int kind = 0; kind < kKinds; ++kind) {
        const std::string line = std::string(kKeys[kind]) + " = " + std::to_string(checksums[kind]);
        // The longest possible left part, "settings = -2147483648", has 22 characters, so this
        // width lines up the comments for every checksum.
        std::printf("%-22s # %s\n", line.c_str(), CommentText(BaseName(paths[kind])).c_str());
    }
    return kExitOk;
}

}  // namespace hs::tool
