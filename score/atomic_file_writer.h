// Replaces a file's whole content so that, whatever happens meanwhile (a
// failed write, a full disk, the process killed), the file afterwards holds
// either its old content or the complete new one.
#pragma once

#include <cstdint>

namespace hs {

// Writes `data` to a temporary file in the same folder as `path`, flushes it
// to the disk, closes it and then replaces `path` by it in one step. On any
// failure the temporary file is removed, `path` is left as it was and the
// result is false. The temporary name is this call's own (process id and a
// count of the calls), so that processes saving the same file at once never
// take each other's.
bool WriteFileAtomically(const char* path, const void* data, std::uint32_t size);

// The temporary file used for `path` (kMaxPath bytes) by process `process`
// in its call number `call`: the same name with its extension replaced by
// ".<process>-<call>.tmp" (both in hex), or that appended when it has none.
// False when the name does not fit.
bool TemporaryPathFor(const char* path, std::uint32_t process, std::uint32_t call, char* out);

// The call number that the next WriteFileAtomically of this process uses.
std::uint32_t NextTemporaryCall();

// Removes the temporary files that saves left in `folder` when their
// process ended in the middle (killed, or the machine stopped): the names
// "HScoreDll<...>.<process>-<call>.tmp" of a process that runs no more, or
// of this one (whose saves clean up after themselves, so such a file is of
// an earlier process of the same id). Call it while no save of this process
// is under way.
void RemoveLeftTemporaries(const char* folder);

}  // namespace hs
