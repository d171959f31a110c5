// hscore dump FILE: checks a score file or saved game as the library does
// when it loads one, and prints its content in plain words.
#include <cerrno>
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <optional>

#include "frame/file_bytes.h"
#include "frame/settings.h"
#include "frame/settings_parser.h"
#include "tools/hscore/command_line.h"
#include "tools/hscore/commands.h"
#include "tools/hscore/entry_printer.h"
#include "tools/hscore/file_bytes.h"
#include "tools/hscore/save_header_check.h"
#include "tools/hscore/stored_file_view.h"
#include "tools/hscore/tool_error.h"

namespace hs::tool {

const char kDumpHelp[] =
    "usage: hscore dump [--hscore-ver N | --ini FILE] [--filled] FILE\n"
    "\n"
    "Checks a score file (\"HScoreDll.sav\", tag \"HS13\") or a saved game\n"
    "(\"HScoreDll_*.sav\", tag \"ST13\") as the library does when it loads one:\n"
    "header tag, size, format version and checksum. Then prints the table or\n"
    "the game: for every slot the name, score and lives (decoded from their\n"
    "masked counters), mode, time stamp, activity counters, processor clock,\n"
    "the four checksums, game id, the lives and level logs (decoded with the\n"
    "library's masks) and the four histograms. A damaged file is printed as\n"
    "far as it can be decoded.\n"
    "\n"
    "The library ignores a file whose version is not the game's HScoreVer\n"
    "setting. Give that version to check it:\n"
    "  --hscore-ver N  the game's HScoreVer\n"
    "  --ini FILE      read HScoreVer from the game's settings file (0 when it\n"
    "                  has no such key, as for the library)\n"
    "Without either the version is shown but not checked.\n"
    "  --filled        print only the slots whose score is not 0\n"
    "\n"
    "Exit status: 0 the file is intact (the library would load it); 1 damaged:\n"
    "a check fails or part of the content does not decode (the library would\n"
    "ignore the file); 2 usage error; 3 FILE (or the --ini file) cannot be\n"
    "read; 4 FILE is neither a score file nor a saved game.\n";

namespace {

const char* Verdict(bool holds) { return holds ? "holds" : "DOES NOT HOLD"; }

// Parses in long long, so a number beyond 32 bits is still read in full and then refused by the
// limits: 2147483648 fails the upper one and is never cut down to a negative version.
std::int32_t ParseVersion(const CommandLine& args, const std::string& text) {
    char* end = nullptr;
    // strtoll reports overflow through errno and leaves errno alone on success, so a value left by
    // an earlier call would make a good number look bad.
    errno = 0;
    const long long value = std::strtoll(text.c_str(), &end, 10);
    // The empty text needs its own test: strtoll then leaves end at the terminator and returns 0,
    // which would pass as version 0. For "12a" end stops at the 'a', which the second test
    // refuses.
    if (text.empty() || *end != '\0' || errno != 0 ||
        value < std::numeric_limits<std::int32_t>::min() ||
        value > std::numeric_limits<std::int32_t>::max())
        args.UsageError("--hscore-ver needs a whole number, not \"" + text + "\"");
    return static_cast<std::int32_t>(value);
}

// HScoreVer of a settings file, read with the library's own reader and
// entry handler. Warns when the library would not accept the file.
std::int32_t VersionFromSettingsFile(const std::string& path) {
    const Bytes text = ReadWholeFile(path);
    // The verification result only decides whether the note is printed. The version is parsed from
    // the text read above, so a settings file that is not signed yet still gives its HScoreVer.
    FileBytes verified;
    if (!ReadVerifiedFile(verified, path.c_str(), kMaxSettingsFileSize))
        std::fprintf(stderr,
                     "hscore: note: %s.crc does not verify %s; the library would not accept "
                     "these settings (sign them with hscore sign)\n",
                     path.c_str(), path.c_str());
    // Settings() is shared state that the entry handler fills during the parse. Clearing it first
    // makes a missing HScoreVer key read as 0, as the help text promises.
    std::memset(&Settings(), 0, sizeof Settings());
    ParseSettingsText(text.data(), static_cast<std::uint32_t>(text.size()), ApplySettingsEntry,
                      nullptr);
    return Settings().HScoreVer;
}

// An empty result means that there is no version to compare. That differs from 0: a settings file
// without the key yields 0, and the file's version is then compared with 0.
std::optional<std::int32_t> ExpectedVersion(const CommandLine& args) {
    if (args.Has("--hscore-ver") && args.Has("--ini"))
        args.UsageError("give --hscore-ver or --ini, not both");
    if (args.Has("--hscore-ver")) return ParseVersion(args, args.Value("--hscore-ver"));
    if (args.Has("--ini")) return VersionFromSettingsFile(args.Value("--ini"));
    return std::nullopt;
}

// Every kind except ScoreFile reads as a saved game, so the caller must have ruled out Unknown
// first, as RunDump does.
const char* KindWords(StoredFileKind kind) {
    return kind == StoredFileKind::ScoreFile ? "score file" : "saved game";
}

// Prints a verdict for every header check, even after one has failed, while HeaderProblem names
// only the first failure.
void PrintHeader(const std::string& path, const SaveHeaderCheck& check) {
    std::printf("file            %s\n", path.c_str());
    std::printf("kind            %s (tag \"%s\")\n", KindWords(check.kind), check.tag.c_str());
    // Below 16 bytes the header fields are not all there, so printing stops before the size,
    // version and checksum comparisons.
    if (!check.complete) {
        std::printf("size            %" PRIu32 " bytes: shorter than the 16-byte header\n",
                    check.actualSize);
        return;
    }
    std::printf("size            %" PRIu32 " bytes; header says %" PRIu32 ": %s\n",
                check.actualSize, check.headerSize, Verdict(check.SizeHolds()));
    // The stored version is printed unsigned and the expected one signed: the bits 0xFFFFFFFF show
    // as 4294967295 on the left and as -1 on the right.
    if (check.expectedVersion)
        std::printf("version         %" PRIu32 "; expected %" PRId32 ": %s\n", check.version,
                    *check.expectedVersion, Verdict(check.VersionHolds()));
    else
        std::printf("version         %" PRIu32 " (not checked: give --hscore-ver N or --ini FILE)\n",
                    check.version);
    std::printf("checksum        0x%08" PRIX32 "; computed 0x%08" PRIX32 ": %s\n",
                check.storedChecksum, check.computedChecksum, Verdict(check.ChecksumHolds()));
}

// The first failing header check in the library's order, for the error line.
std::string HeaderProblem(const SaveHeaderCheck& check) {
    // Completeness comes first because the other checks need a whole header. A truncated file
    // whose checksum fails too is reported by its size only.
    if (!check.complete) return "shorter than its 16-byte header";
    if (!check.SizeHolds()) return "size does not match its header (truncated or extended)";
    if (!check.VersionHolds()) return "version does not match the expected HScoreVer";
    if (!check.ChecksumHolds()) return "checksum does not hold";
    // The empty text means that no header check failed. RunDump relies on this to go on to its
    // later tests.
    return {};
}

// Prints the slots; returns the number that do not decode.
std::uint64_t PrintScoreFile(const Bytes& bytes, bool filledOnly) {
    // The narrowing loses nothing, because RunDump refuses a file whose size does not fit in 32
    // bits before it calls this.
    const auto size = static_cast<std::uint32_t>(bytes.size());
    const ScoreFileView view = ViewScoreFile(bytes.data(), size);
    if (!view.tableHeaderRead) {
        std::printf("table           the file ends inside the 40-byte table header\n");
        // Here and at the offset table below, 1 stands for the whole table and not for a count of
        // slots. The caller only tests the result against 0.
        return 1;
    }
    std::printf("table           %" PRIu32 " %s x %" PRIu32 " %s, last name %s\n", view.complNumb,
                view.complNumb == 1 ? "mode" : "modes", view.hscoreNumb,
                view.hscoreNumb == 1 ? "rank" : "ranks",
                QuotedField(view.lastName, sizeof view.lastName).c_str());
    if (!view.offsetTableFits) {
        std::printf("offset table    reaches past the end of the file\n");
        return 1;
    }

    // Limits the messages, not the count: with 25 undecodable slots ten are named, the closing
    // line says 15 more, and 25 is returned.
    constexpr std::uint64_t kReportedFailures = 10;
    std::uint64_t failures = 0;
    std::uint64_t shown = 0;
    for (std::uint64_t i = 0; i < view.slotCount; ++i) {
        const SlotView slot = ViewSlot(bytes.data(), size, view, i);
        // Each slot is looked up by its own index, so one that does not decode is counted and the
        // loop goes on to the next.
        if (!slot.decoded) {
            if (++failures <= kReportedFailures)
                std::printf("\nslot mode %" PRIu32 " rank %" PRIu32 " at offset %" PRIu32
                            ": the entry image reaches past the end of the file\n",
                            slot.mode, slot.rank, slot.offset);
            continue;
        }
        // This filter stands after the decode test, so --filled hides empty slots but neither
        // damaged ones nor their effect on the exit status.
        if (filledOnly && !EntryHasScore(slot.entry)) continue;
        ++shown;
        std::printf("\nslot mode %" PRIu32 " rank %" PRIu32 " (entry image at %" PRIu32
                    ", %" PRIu32 " bytes)\n",
                    slot.mode, slot.rank, slot.offset, slot.end - slot.offset);
        PrintEntry(stdout, slot.entry, "  ");
    }
    if (failures > kReportedFailures)
        std::printf("\n... and %" PRIu64 " more slots whose entry images reach past the end\n",
                    failures - kReportedFailures);
    // With failures present the message is withheld, since a slot that does not decode might have
    // held a score.
    if (filledOnly && shown == 0 && failures == 0) std::printf("\nno slot holds a score\n");
    return failures;
}

// Prints the game; returns whether it decodes.
bool PrintSavedGame(const Bytes& bytes) {
    const auto size = static_cast<std::uint32_t>(bytes.size());
    const SavedGameView view = ViewSavedGame(bytes.data(), size);
    if (!view.decoded) {
        std::printf("game            the entry image reaches past the end of the file\n");
        return false;
    }
    // view.end counts from the start of the file and the entry follows the 16-byte header, so an
    // end of 516 means an image of 500 bytes.
    std::printf("\ngame (entry image at 16, %" PRIu32 " bytes)\n", view.end - 16);
    PrintEntry(stdout, view.entry, "  ");
    // Surplus bytes are only noted and the game still counts as decoded. Whether the file's size
    // is right is judged by the header check.
    if (view.end < size)
        std::printf("note: %" PRIu32 " bytes follow the entry image\n", size - view.end);
    return true;
}

}  // namespace

// Prints everything that can be decoded and throws for damage only at the end. Standard output
// thus carries the full dump and its verdict line, while main turns the ToolError into the error
// line and the exit status.
int RunDump(int argc, char** argv) {
    CommandLine args("dump", argc, argv, {"--filled"}, {"--hscore-ver", "--ini"});
    if (args.WantsHelp()) {
        std::fputs(kDumpHelp, stdout);
        return kExitOk;
    }
    args.ExpectPositional(1, 1);
    // The version options are resolved before FILE is read, so a usage error or an unreadable
    // settings file is reported first.
    const std::optional<std::int32_t> expected = ExpectedVersion(args);
    const std::string path = args.Positional()[0];
    const Bytes bytes = ReadWholeFile(path);
    // The check and view functions take a 32-bit size. Without this test a file of exactly
    // 4294967296 bytes would be passed on with size 0.
    if (bytes.size() > std::numeric_limits<std::uint32_t>::max())
        throw ToolError(kExitWrongKind, path + ": 4 GiB or larger; not a score file or saved game");
    const auto size = static_cast<std::uint32_t>(bytes.size());

    const SaveHeaderCheck check = CheckSaveHeader(bytes.data(), size, expected);
    // Thrown before anything is printed, so a file of another kind leaves standard output empty.
    if (check.kind == StoredFileKind::Unknown)
        throw ToolError(kExitWrongKind,
                        path + ": not a score file or saved game (no tag \"HS13\" or \"ST13\")");

    PrintHeader(path, check);
    // Stays false when the header is incomplete. That does not change the verdict text, because
    // HeaderProblem already has a reason by then.
    bool decoded = false;
    if (check.complete) {
        if (check.kind == StoredFileKind::ScoreFile)
            decoded = PrintScoreFile(bytes, args.Has("--filled")) == 0;
        else
            decoded = PrintSavedGame(bytes);
    }

    // The library's own test agrees with the checks above; it is asked as
    // well so that the verdict is the library's.
    const bool headerAccepted =
        check.Holds() &&
        LibraryAcceptsHeader(bytes.data(), size, check.kind,
                             expected ? *expected : static_cast<std::int32_t>(check.version));
    // The first reason found is kept: the header checks, then the library's own test, then the
    // content. With no expected version the library's test was given the file's own version, so
    // the version cannot be what makes it refuse.
    std::string problem = HeaderProblem(check);
    if (problem.empty() && !headerAccepted) problem = "the library's header test refuses it";
    if (problem.empty() && !decoded) problem = "part of the content reaches past the end of the file";

    if (problem.empty())
        std::printf("\nverdict         intact: the library would load this file\n");
    else
        std::printf("\nverdict         damaged: %s\n", problem.c_str());
    std::fflush(stdout);
    if (!problem.empty())
        throw ToolError(kExitCheckFailed,
                        path + ": damaged " + KindWords(check.kind) + ": " + problem);
    return kExitOk;
}

}  // namespace hs::tool
