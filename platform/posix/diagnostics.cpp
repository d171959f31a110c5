// The diagnostics' lines on Linux: the standard error or a file, as
// HSCORE_LOG says, read once when the first line is asked for.
#include <fcntl.h>
#include <sys/uio.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/bounded_copy.h"
#include "platform/posix/posix_platform.h"

namespace hs::posix {

namespace {

// Writes the line and its end in one call; what a full disk or a signal
// leaves unwritten of a line is lost.
void WriteLine(int fd, const char* line) {
    char end[] = "\n";
    iovec parts[2] = {{const_cast<char*>(line), std::strlen(line)}, {end, 1}};
    ssize_t n;
    do {
        n = writev(fd, parts, 2);
    } while (n < 0 && errno == EINTR);
}

// The sink of this process, made on first use and never destroyed, so that
// static objects destroyed at unload may still write to it.
const DiagnosticsSink& ProcessSink() {
    static const DiagnosticsSink* const sink = [] {
        const int saved = errno;
        const auto* made = new DiagnosticsSink(std::getenv(kLogEnv));
        errno = saved;
        return made;
    }();
    return *sink;
}

}  // namespace

DiagnosticsSink::DiagnosticsSink(const char* setting) {
    if (!setting || !*setting) return;
    if (std::strcmp(setting, "stderr") == 0) {
        fd_ = STDERR_FILENO;
        return;
    }
    // Appended to, never followed through a link; private to the user, as
    // the lines name the user's files.
    fd_ = open(setting, O_WRONLY | O_APPEND | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd_ >= 0) {
        owned_ = true;
        return;
    }
    char notice[4096 + 256];
    std::snprintf(notice, sizeof notice,
                  "HScoreDll: cannot open the file that %s names, the lines follow on the "
                  "standard error: %s: %s",
                  kLogEnv, setting, std::strerror(errno));
    fd_ = STDERR_FILENO;
    Write(notice);
}

DiagnosticsSink::~DiagnosticsSink() {
    if (owned_) close(fd_);
}

void DiagnosticsSink::Write(const char* line) const {
    if (fd_ >= 0) WriteLine(fd_, line);
}

}  // namespace hs::posix

namespace hs {

using namespace posix;

void SystemServices::LastErrorText(char* out, std::size_t size) {
    if (size == 0) return;
    out[0] = '\0';
    const int error = errno;
    if (error == 0) return;
    char buffer[256];
    // The GNU strerror_r: the text, in `buffer` or a static one.
    const char* text = strerror_r(error, buffer, sizeof buffer);
    if (!CopyBounded(text, out, size)) out[0] = '\0';
    errno = error;
}

bool SystemServices::LastErrorIsNotFound() { return errno == ENOENT || errno == ENOTDIR; }

bool SystemServices::DiagnosticsWanted() { return ProcessSink().Wanted(); }

void SystemServices::WriteDiagnostic(const char* line) {
    const int saved = errno;
    ProcessSink().Write(line);
    errno = saved;
}

}  // namespace hs
