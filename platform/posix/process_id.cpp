// Process identifiers: the calling process's, and whether another runs.
#include <signal.h>
#include <unistd.h>

#include <cerrno>

#include "platform/posix/posix_platform.h"

namespace hs {

std::uint32_t SystemServices::ProcessId() { return static_cast<std::uint32_t>(getpid()); }

bool SystemServices::ProcessRunning(std::uint32_t id) {
    const auto pid = static_cast<pid_t>(id);
    if (pid <= 0) return false;
    // Signal 0 only asks; another user's process answers "not permitted".
    return kill(pid, 0) == 0 || errno == EPERM;
}

}  // namespace hs
