// Process identifiers: the calling process's, and whether another runs.
#include <windows.h>

#include "platform/win32/win32_platform.h"

namespace hs {

namespace {

// PROCESS_QUERY_LIMITED_INFORMATION, which older headers lack.
constexpr DWORD kQueryLimited = 0x1000;

}  // namespace

std::uint32_t SystemServices::ProcessId() { return GetCurrentProcessId(); }

bool SystemServices::ProcessRunning(std::uint32_t id) {
    HANDLE process = OpenProcess(kQueryLimited, FALSE, id);
    // Another account's process may not be opened: it runs all the same.
    if (!process) return GetLastError() == ERROR_ACCESS_DENIED;
    DWORD code = 0;
    const bool running = GetExitCodeProcess(process, &code) && code == STILL_ACTIVE;
    CloseHandle(process);
    return running;
}

}  // namespace hs
