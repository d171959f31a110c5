#include "score/score_file_sharing.h"

#include <cstring>

#include "frame/diagnostics.h"
#include "frame/settings.h"
#include "platform/platform.h"
#include "score/atomic_file_writer.h"
#include "score/hscore_table.h"
#include "score/score_file.h"
#include "score/storage_path.h"

namespace hs {

namespace {

// Holds a lock of the score file's lock file for its lifetime.
class ScoreFileLock {
public:
    explicit ScoreFileLock(LockKind kind) {
        char path[kMaxPath];
        if (StoragePath(kScoreLockFileName, path))
            result_ = Sys().TakeFileLock(path, kind, kScoreLockWaitMs, &lock_);
    }
    ~ScoreFileLock() { Sys().ReleaseFileLock(lock_); }
    ScoreFileLock(const ScoreFileLock&) = delete;
    ScoreFileLock& operator=(const ScoreFileLock&) = delete;

    bool TimedOut() const { return result_ == LockResult::TimedOut; }

private:
    LockHandle lock_ = nullptr;
    LockResult result_ = LockResult::Unavailable;
};

// The stamp of the stored score file, all zero when there is none. False
// when there is no storage folder.
bool StampScoreFile(FileStamp* stamp) {
    *stamp = FileStamp{};
    char path[kMaxPath];
    if (!StoragePath(kScoreFileName, path)) return false;
    Sys().ReadFileStamp(path, stamp);
    return true;
}

void RememberVersion(HScoreTable& table) {
    table.StoredVersionKnown = StampScoreFile(&table.StoredVersion);
}

// Reloads the slots when the stored file is not the version the table last
// matched. A file that is gone leaves the table as it is.
void ReloadWhenChanged(HScoreTable& table) {
    FileStamp now;
    if (!table.StoredVersionKnown || !StampScoreFile(&now) || now == table.StoredVersion) return;
    if (now != FileStamp{}) {
        char lastName[sizeof table.LastName];
        std::memcpy(lastName, table.LastName, sizeof lastName);
        LoadScoreFile();
        std::memcpy(table.LastName, lastName, sizeof lastName);
    }
    table.StoredVersion = now;
}

}  // namespace

bool LoadSharedScoreFile() {
    const ScoreFileLock lock(LockKind::Shared);
    // A load without the lock (it timed out, or there is none) reads a whole
    // file all the same, as every save replaces the file in one step; the
    // stamp taken first then at worst makes the next change reload.
    RememberVersion(Table());
    return LoadScoreFile();
}

bool ChangeStoredTable(void (*change)(void* context), void* context) {
    HScoreTable& table = Table();
    const ScoreFileLock lock(LockKind::Exclusive);
    if (lock.TimedOut()) {
        char path[kMaxPath];
        ReportFailure("another process held the score file's lock too long, the change is not saved",
                      StoragePath(kScoreLockFileName, path) ? path : kScoreLockFileName);
        change(context);
        return false;
    }
    ReloadWhenChanged(table);
    change(context);
    if (!SaveScoreFile()) return false;
    RememberVersion(table);
    // What saves cut short left behind goes with every change saved.
    RemoveLeftTemporaries(Settings().StorageFolder);
    return true;
}

}  // namespace hs
