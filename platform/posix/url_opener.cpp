// Opens a URL in the user's browser through xdg-open (or the program that
// HSCORE_URL_OPENER names), without a shell and without waiting for it.
//
// The opener is started from a short-lived intermediate child that exits at
// once, so the opener is adopted by the system and the host never holds a
// zombie, whatever its own SIGCHLD handling.
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

#include "platform/posix/posix_platform.h"

extern char** environ;

namespace hs {

bool SystemServices::OpenUrl(const char* url) {
    if (!url) return false;
    const char* opener = std::getenv(posix::kUrlOpenerEnv);
    if (!opener || !opener[0]) opener = "xdg-open";
    char* argv[] = {const_cast<char*>(opener), const_cast<char*>(url), nullptr};

    // Everything the intermediate child needs is prepared before the fork.
    posix_spawn_file_actions_t actions;
    posix_spawnattr_t attributes;
    if (posix_spawn_file_actions_init(&actions) != 0) return false;
    if (posix_spawnattr_init(&attributes) != 0) {
        posix_spawn_file_actions_destroy(&actions);
        return false;
    }
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    // Of the game's files the opener gets none: whatever the game left
    // inheritable above the standard three is closed in the child.
    posix_spawn_file_actions_addclosefrom_np(&actions, 3);
    // The opener starts with default signal handling and nothing blocked,
    // whatever the game set up for itself.
    sigset_t none;
    sigset_t all;
    sigemptyset(&none);
    sigfillset(&all);
    sigdelset(&all, SIGKILL);
    sigdelset(&all, SIGSTOP);
    posix_spawnattr_setsigmask(&attributes, &none);
    posix_spawnattr_setsigdefault(&attributes, &all);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);

    // The intermediate child's status is the error of starting the opener
    // (0 when it started).
    const pid_t child = fork();
    if (child == 0) {
        pid_t opened = 0;
        const int result = posix_spawnp(&opened, opener, &actions, &attributes, argv, environ);
        _exit(result > 0 && result < 126 ? result : result == 0 ? 0 : 125);
    }
    int error = child < 0 ? errno : 0;
    if (child > 0) {
        int status = 0;
        pid_t waited;
        while ((waited = waitpid(child, &status, 0)) < 0 && errno == EINTR) {
        }
        // Unknown when the game reaps children itself (ECHILD): taken as started.
        if (waited == child && WIFEXITED(status)) error = WEXITSTATUS(status);
        if (waited == child && WIFSIGNALED(status)) error = EINTR;
    }
    posix_spawnattr_destroy(&attributes);
    posix_spawn_file_actions_destroy(&actions);
    errno = error;
    return error == 0;
}

}  // namespace hs
