/*
 * Reads whole files and checks them against their checksum companions. ReadVerifiedFile uses the
 * path exactly as given and answers only yes or no; FindVerifiedFile looks up both names in any
 * letter case and reports why it refused. Both leave the caller's buffer empty unless the checksum
 * matched.
 */
#include "frame/file_bytes.h"

#include <cstring>
#include <initializer_list>

#include "frame/companion.h"
#include "frame/diagnostics.h"
#include "platform/platform.h"

namespace hs {

namespace {

// A companion holds exactly 4 bytes; a larger file is never read whole.
constexpr std::uint32_t kCompanionSize = 4;

// "<lead><what><tail>", cut to its buffer.
struct Message {
    char text[256];
    Message(const char* lead, const char* what, const char* tail) {
        text[0] = '\0';
        // strncat adds its terminator beyond the count, hence the 1 taken off: with 250 characters
        // written, at most 5 more fit.
        for (const char* part : {lead, what, tail})
            std::strncat(text, part, sizeof text - 1 - std::strlen(text));
    }
};

// Finds `path` in any letter case into `found`; tells an ambiguous name.
NameMatch FindAnyCase(const char* path, char* found, const char* what) {
    const NameMatch match = Sys().FindFileName(path, found, kMaxPath);
    if (match == NameMatch::Ambiguous)
        ReportFailure(Message("several names match ", what, " in other letter cases, none is used").text,
                      path);
    return match;
}

// Whether the companion of `found`, in any letter case, holds the checksum
// of `file`; tells why not.
bool CompanionVerifies(const FileBytes& file, const char* found, const char* what) {
    char name[kMaxPath];
    char path[kMaxPath];
    if (!CompanionName(found, name, sizeof name)) {
        ReportFailure(Message("the companion's path of ", what, " is too long").text, found);
        return false;
    }
    // Built once because two places report it: the name lookup finding nothing, and the file
    // vanishing before the read.
    const Message missing("no companion .crc beside ", what, " (sign it)");
    const NameMatch match = FindAnyCase(name, path, what);
    // An ambiguous name was already reported by FindAnyCase, so only a missing one is told here,
    // keeping one line for each refusal.
    if (match == NameMatch::Missing) ReportFailure(missing.text, name);
    if (match != NameMatch::Found) return false;
    FileBytes companion;
    // The limit makes a companion over 4 bytes fail here; one of 1 to 3 bytes is read but then
    // refused by CompanionMatches.
    if (!companion.Read(path, kCompanionSize)) {
        // Asked right after the failed read, while the system's last error still belongs to it.
        if (Sys().LastErrorIsNotFound())
            ReportFailure(missing.text, name);
        else
            ReportSystemFailure(Message("cannot read the companion of ", what, " (4 bytes)").text, path);
        return false;
    }
    if (!CompanionMatches(file.Data(), file.Size(), companion.Data(), companion.Size())) {
        ReportFailure(Message("the companion does not hold the checksum of ", what, " (sign it again)").text,
                      path);
        return false;
    }
    return true;
}

}  // namespace

bool FileBytes::Read(const char* path, std::uint32_t maxSize) {
    return Sys().ReadWholeFile(path, maxSize, &bytes_);
}

bool ReadVerifiedFile(FileBytes& file, const char* path, std::uint32_t maxSize) {
    char companionPath[kMaxPath];
    bool verified = false;
    // A path whose companion name would not fit counts as not verified.
    if (CompanionName(path, companionPath, sizeof companionPath) && file.Read(path, maxSize)) {
        FileBytes companion;
        if (companion.Read(companionPath, kCompanionSize))
            verified = CompanionMatches(file.Data(), file.Size(), companion.Data(), companion.Size());
    }
    // The file may have been read in full before its companion failed, so its bytes are dropped
    // here.
    if (!verified) file.Clear();
    return verified;
}

FoundFile FindVerifiedFile(FileBytes& file, const char* path, std::uint32_t maxSize,
                           const char* what, char* found) {
    // Cleared first, so that the early returns below don't leave content from an earlier read.
    file.Clear();
    const NameMatch match = FindAnyCase(path, found, what);
    if (match == NameMatch::Missing) return FoundFile::Missing;
    if (match == NameMatch::Ambiguous) return FoundFile::Refused;
    // Reads the spelling that was found, not the one asked for; the companion's name is built from
    // it too.
    if (!file.Read(found, maxSize)) {
        if (Sys().LastErrorIsNotFound()) return FoundFile::Missing;  // gone, or never checked
        ReportSystemFailure(Message("cannot read ", what, "").text, found);
        return FoundFile::Refused;
    }
    if (!CompanionVerifies(file, found, what)) {
        file.Clear();
        return FoundFile::Refused;
    }
    return FoundFile::Verified;
}

}  // namespace hs
