// The score file shared by the processes of one account: every game that
// runs at the same time ranks into the same file. A change of the table is
// a read-modify-write under an exclusive lock of the lock file beside the
// score file; the load at start takes the lock shared. Under the lock a
// change first reloads the file when another process wrote it since this
// process last read or wrote it (the file's stamp differs), so that no
// process writes over a result it never saw.
#pragma once

#include <cstdint>
#include <type_traits>

namespace hs {

constexpr char kScoreLockFileName[] = "HScoreDll.lck";
// The longest wait for the lock: then the change is not saved.
constexpr std::uint32_t kScoreLockWaitMs = 5000;

// KRHScoreInit's load of the score file into the module-wide table, under
// the shared lock; remembers the version read. False as LoadScoreFile.
bool LoadSharedScoreFile();

// Runs `change(context)` on the module-wide table and saves it, under the
// exclusive lock: when the stored file differs from the version the table
// last matched, its slots are reloaded first (this process keeps its own
// LastName). False, with the file untouched, when the save fails or the
// lock was not had within kScoreLockWaitMs (the change is then made to the
// table as it is, and not saved). Where no lock file can be used at all
// (a folder that is not writable, something other than a file under its
// name), the change goes on without the lock.
bool ChangeStoredTable(void (*change)(void* context), void* context);

template <typename Change>
bool ChangeScoreFile(Change&& change) {
    using Callable = std::remove_reference_t<Change>;
    return ChangeStoredTable([](void* c) { (*static_cast<Callable*>(c))(); }, &change);
}

}  // namespace hs
