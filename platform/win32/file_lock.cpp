// Locks of lock files between processes: LockFileEx on the first byte of
// the lock file. The system ends the lock when its handle closes, the death
// of the holder included, so the file itself never counts as held.
#include <windows.h>

#include "platform/win32/win32_platform.h"

namespace hs {

namespace {

constexpr DWORD kShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;
constexpr DWORD kFirstPauseMs = 1;  // doubled up to
constexpr DWORD kLongestPauseMs = 8;

// The lock file, created when absent; read-only where this user may not
// write it. INVALID_HANDLE_VALUE when it cannot be opened.
HANDLE OpenLockFile(const char* path) {
    HANDLE file = CreateFileA(path, GENERIC_READ | GENERIC_WRITE, kShareAll, nullptr, OPEN_ALWAYS,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE && GetLastError() == ERROR_ACCESS_DENIED)
        file = CreateFileA(path, GENERIC_READ, kShareAll, nullptr, OPEN_EXISTING,
                           FILE_ATTRIBUTE_NORMAL, nullptr);
    return file;
}

}  // namespace

LockResult SystemServices::TakeFileLock(const char* path, LockKind kind, std::uint32_t timeoutMs,
                                        LockHandle* out) {
    *out = nullptr;
    HANDLE file = OpenLockFile(path);
    if (file == INVALID_HANDLE_VALUE) return LockResult::Unavailable;
    const DWORD flags =
        LOCKFILE_FAIL_IMMEDIATELY | (kind == LockKind::Exclusive ? LOCKFILE_EXCLUSIVE_LOCK : 0);
    const DWORD started = GetTickCount();
    DWORD pause = kFirstPauseMs;
    for (;;) {
        OVERLAPPED at{};
        if (LockFileEx(file, flags, 0, 1, 0, &at)) {
            *out = static_cast<LockHandle>(file);
            return LockResult::Taken;
        }
        const DWORD error = GetLastError();
        const DWORD waited = GetTickCount() - started;
        if (error != ERROR_LOCK_VIOLATION || waited >= timeoutMs) {
            CloseHandle(file);
            return error == ERROR_LOCK_VIOLATION ? LockResult::TimedOut : LockResult::Unavailable;
        }
        const DWORD left = timeoutMs - waited;
        ::Sleep(pause < left ? pause : left);
        pause = pause * 2 > kLongestPauseMs ? kLongestPauseMs : pause * 2;
    }
}

void SystemServices::ReleaseFileLock(LockHandle lock) {
    if (!lock) return;
    OVERLAPPED at{};
    UnlockFileEx(static_cast<HANDLE>(lock), 0, 1, 0, &at);
    CloseHandle(static_cast<HANDLE>(lock));
}

}  // namespace hs
