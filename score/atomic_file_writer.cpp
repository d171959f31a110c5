/*
 * Saves a file by writing a temporary one beside it and renaming that over the target. file_ tells
 * the stage of a writer: it is set from a successful Create until Replace or a failure, and while
 * it is null the other calls return false. The process id and the counter g_calls make the
 * temporary names distinct. RemoveLeftTemporaries reads the process id back out of such names to
 * find files whose save was cut off.
 */
#include "score/atomic_file_writer.h"

#include <cstring>

#include "frame/diagnostics.h"
#include "platform/platform.h"

namespace hs {

namespace {

constexpr char kTemporaryExtension[] = ".tmp";

// Writes `value` in lower-case hex without leading zeros; the digit count.
std::size_t AppendHex(char* out, std::uint32_t value) {
    // Eight digits hold any 32-bit value. They come out lowest first and are reversed below.
    char digits[8];
    std::size_t n = 0;
    // The test comes last so that zero still gives one digit, "0".
    do {
        digits[n++] = "0123456789abcdef"[value & 0xF];
        value >>= 4;
    } while (value != 0);
    for (std::size_t i = 0; i < n; ++i) out[i] = digits[n - 1 - i];
    return n;
}

// Numbers the saves of this process.
std::uint32_t g_calls = 0;

// The names every temporary file of a save starts with.
constexpr char kTemporaryPrefix[] = "HScoreDll";

// Upper-case digits are refused, since AppendHex writes lower case only.
int HexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}

// The process of a temporary file's name ("...<process>-<call>.tmp"); false
// when the name is no such name.
bool TemporaryOwner(const char* name, std::uint32_t* process) {
    const std::size_t length = std::strlen(name);
    const std::size_t extension = sizeof kTemporaryExtension - 1;
    if (length <= extension || std::strncmp(name, kTemporaryPrefix, sizeof kTemporaryPrefix - 1) != 0 ||
        std::strcmp(name + length - extension, kTemporaryExtension) != 0)
        return false;
    std::size_t at = length - extension;  // back over "<process>-<call>"
    // Reads backwards, so dots and dashes earlier in the name do no harm. "HScoreDll.1a4-2.tmp"
    // yields call 2, then process 1a4, which is 420.
    std::size_t digits = 0;
    while (at > 0 && HexDigit(name[at - 1]) >= 0) --at, ++digits;
    // More than eight digits would not fit 32 bits. Testing at for 0 first keeps name[at - 1]
    // inside the name.
    if (digits == 0 || digits > 8 || at == 0 || name[at - 1] != '-') return false;
    const std::size_t dash = --at;
    digits = 0;
    while (at > 0 && HexDigit(name[at - 1]) >= 0) --at, ++digits;
    if (digits == 0 || digits > 8 || at == 0 || name[at - 1] != '.') return false;
    std::uint32_t value = 0;
    for (std::size_t i = at; i < dash; ++i) value = value << 4 | static_cast<std::uint32_t>(HexDigit(name[i]));
    *process = value;
    return true;
}

// What RemoveIfLeft needs beside the bare name: the folder to put before it and the id of this
// process.
struct LeftTemporaries {
    const char* folder;
    std::uint32_t self;
};

void RemoveIfLeft(const char* name, void* context) {
    const auto& left = *static_cast<const LeftTemporaries*>(context);
    std::uint32_t process = 0;
    if (!TemporaryOwner(name, &process)) return;
    if (process != left.self && Sys().ProcessRunning(process)) return;
    char path[kMaxPath];
    const std::size_t folderLength = std::strlen(left.folder);
    const std::size_t nameLength = std::strlen(name);
    // The two ones are the separator and the terminator. A path that does not fit is passed over
    // and its file stays.
    if (folderLength + 1 + nameLength + 1 > kMaxPath) return;
    std::memcpy(path, left.folder, folderLength);
    path[folderLength] = kPathSeparator;
    std::memcpy(path + folderLength + 1, name, nameLength + 1);
    Sys().RemoveFile(path);
}

}  // namespace

bool TemporaryPathFor(const char* path, std::uint32_t process, std::uint32_t call, char* out) {
    std::size_t length = std::strlen(path);
    // The extension is the last dot of the last path part, if any; a name
    // that already ends in ".tmp" keeps it and gets another.
    std::size_t stem = length;
    // Stopping at a separator keeps a dot in a folder name from being taken for the extension:
    // "a.b/score" has none, so the tag is appended.
    for (std::size_t i = length; i > 0; --i) {
        const char c = path[i - 1];
        if (c == '/' || c == '\\') break;
        if (c == '.') {
            stem = i - 1;
            break;
        }
    }
    if (std::strcmp(path + stem, kTemporaryExtension) == 0) stem = length;
    char tag[sizeof ".ffffffff-ffffffff"];
    std::size_t tagLength = 0;
    tag[tagLength++] = '.';
    tagLength += AppendHex(tag + tagLength, process);
    tag[tagLength++] = '-';
    tagLength += AppendHex(tag + tagLength, call);
    // sizeof counts the terminator, so a result that fills kMaxPath exactly still fits. For
    // "a/s.dat", process 1a4 and call 2 it is "a/s.1a4-2.tmp".
    if (stem + tagLength + sizeof kTemporaryExtension > kMaxPath) return false;
    std::memcpy(out, path, stem);
    std::memcpy(out + stem, tag, tagLength);
    std::memcpy(out + stem + tagLength, kTemporaryExtension, sizeof kTemporaryExtension);
    return true;
}

// Agrees with the increment in Create, so the first number is 1. A Create that fails has used up
// its number too.
std::uint32_t NextTemporaryCall() { return g_calls + 1; }

AtomicFileWriter::~AtomicFileWriter() {
    // Null after Replace or a failure, so only a save that was left unfinished is cleaned up here.
    if (!file_) return;
    Sys().CloseFile(file_);
    Sys().RemoveFile(temporary_);
}

bool AtomicFileWriter::Create(const char* path) {
    if (!TemporaryPathFor(path, Sys().ProcessId(), ++g_calls, temporary_)) {
        ReportFailure("the path is too long for the new file of a save, nothing is saved", path);
        return false;
    }
    // Whatever another program, another user or a process of the same id
    // before left under the temporary name goes first (a link is removed,
    // not its target).
    Sys().RemoveFile(temporary_);
    file_ = Sys().CreateFileForWrite(temporary_);
    if (!file_) {
        ReportSystemFailure("cannot create the new file of a save, nothing is saved", temporary_);
        return false;
    }
    // Only the pointer is kept, so the caller's text must stay valid until Replace has returned.
    path_ = path;
    return true;
}

bool AtomicFileWriter::Write(const void* data, std::uint32_t size) {
    if (!file_) return false;
    if (!Sys().WriteFile(file_, data, size))
        return Fail("cannot write the new file of a save, nothing is saved", temporary_);
    return true;
}

bool AtomicFileWriter::WriteAt(std::uint32_t offset, const void* data, std::uint32_t size) {
    if (!file_) return false;
    if (!Sys().SeekFile(file_, offset))
        return Fail("cannot write the new file of a save, nothing is saved", temporary_);
    return Write(data, size);
}

bool AtomicFileWriter::Replace() {
    if (!file_) return false;
    // The content must be on the disk before the rename. Otherwise a machine that stops could
    // leave the final name on incomplete data.
    if (!Sys().FlushFile(file_))
        return Fail("cannot flush the new file of a save to the disk, nothing is saved", temporary_);
    // Cleared before closing, so neither a later call nor the destructor can close the handle a
    // second time. This is also why the failures below clean up themselves instead of calling
    // Fail, which closes file_.
    const FileHandle file = file_;
    file_ = nullptr;
    // Each failure is told before anything else calls the system.
    if (!Sys().CloseFile(file)) {
        ReportSystemFailure("cannot close the new file of a save, nothing is saved", temporary_);
        Sys().RemoveFile(temporary_);
        return false;
    }
    // The temporary name keeps the folder part of the path, so this is a rename within one folder.
    if (!Sys().RenameOver(temporary_, path_)) {
        ReportSystemFailure("cannot put the new file of a save in place, nothing is saved", path_);
        Sys().RemoveFile(temporary_);
        return false;
    }
    return true;
}

bool AtomicFileWriter::Fail(const char* what, const char* path) {
    // Told first, as in Replace, because closing and removing are system calls themselves. The
    // constant false lets callers return this call directly.
    ReportSystemFailure(what, path);
    Sys().CloseFile(file_);
    file_ = nullptr;
    Sys().RemoveFile(temporary_);
    return false;
}

void RemoveLeftTemporaries(const char* folder) {
    // The folder and the own id reach RemoveIfLeft through the context pointer, once for each name
    // visited.
    LeftTemporaries left{folder, Sys().ProcessId()};
    Sys().VisitFolder(folder, RemoveIfLeft, &left);
}

}  // namespace hs
