// Replaces a file's whole content so that, whatever happens meanwhile (a
// failed write, a full disk, the process killed), the file afterwards holds
// either its old content or the complete new one.
#pragma once

#include <cstdint>

#include "platform/platform.h"

namespace hs {

// A file's new content written in pieces to a temporary file in the same
// folder, which then replaces the file in one step: Create, Write (and
// WriteAt) as often as the content needs, Replace. Every failure is told
// when it happens; the temporary file is then closed and removed at once,
// the file is left as it was and every later call is false. A writer that
// goes away before its Replace removes its temporary file too. The
// temporary name is the writer's own (process id and a count of the
// writers), so that processes saving the same file at once never take each
// other's.
class AtomicFileWriter {
public:
    AtomicFileWriter() = default;
    AtomicFileWriter(const AtomicFileWriter&) = delete;
    AtomicFileWriter& operator=(const AtomicFileWriter&) = delete;
    ~AtomicFileWriter();

    // Creates the temporary file that is to replace `path`.
    bool Create(const char* path);
    // Appends `size` bytes.
    bool Write(const void* data, std::uint32_t size);
    // Writes `size` bytes at `offset` over bytes written before; the writes
    // after it go on from there.
    bool WriteAt(std::uint32_t offset, const void* data, std::uint32_t size);
    // Flushes the temporary file to the disk, closes it and puts it in the
    // place of the path given to Create.
    bool Replace();

private:
    // Tells the failure, then closes and removes the temporary file.
    bool Fail(const char* what, const char* path);

    const char* path_ = nullptr;
    char temporary_[kMaxPath] = {};
    FileHandle file_ = nullptr;
};

// The temporary file used for `path` (kMaxPath bytes) by process `process`
// in its call number `call`: the same name with its extension replaced by
// ".<process>-<call>.tmp" (both in hex), or that appended when it has none.
// False when the name does not fit.
bool TemporaryPathFor(const char* path, std::uint32_t process, std::uint32_t call, char* out);

// The call number that the next AtomicFileWriter of this process uses.
std::uint32_t NextTemporaryCall();

// Removes the temporary files that saves left in `folder` when their
// process ended in the middle (killed, or the machine stopped): the names
// "HScoreDll<...>.<process>-<call>.tmp" of a process that runs no more, or
// of this one (whose saves clean up after themselves, so such a file is of
// an earlier process of the same id). Call it while no save of this process
// is under way.
void RemoveLeftTemporaries(const char* folder);

}  // namespace hs
