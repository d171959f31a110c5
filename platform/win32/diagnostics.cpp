// The diagnostics' lines on Windows: every line goes to the debugger's
// output (OutputDebugStringA: a debugger or DebugView shows it, and nothing
// else does, so games and players see nothing new), and, as the environment
// variable HSCORE_LOG says, to the standard error ("stderr") or appended to
// a file (any other value), read once when the first line is asked for.
#include <windows.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "platform/win32/win32_platform.h"

namespace hs::win32 {

namespace {

constexpr const char* kLogEnv = "HSCORE_LOG";

// The system's text for `error` in `out` (`size` bytes), without the line
// end that the system's texts carry.
void ErrorText(DWORD error, char* out, std::size_t size) {
    if (size == 0) return;
    out[0] = '\0';
    if (error == ERROR_SUCCESS) return;
    const DWORD length =
        FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, error,
                       0, out, static_cast<DWORD>(size), nullptr);
    std::size_t end = length < size ? length : 0;
    while (end > 0 && (out[end - 1] == '\r' || out[end - 1] == '\n' || out[end - 1] == ' ')) --end;
    out[end] = '\0';
    if (end == 0) std::snprintf(out, size, "error %lu", error);
}

// Writes the line and its end in one call, so that the lines of several
// processes appending to one file stay whole; what a full disk leaves
// unwritten of a line is lost.
void WriteLine(HANDLE file, const char* line) {
    std::string text(line);
    text += "\r\n";
    DWORD written = 0;
    WriteFile(file, text.data(), static_cast<DWORD>(text.size()), &written, nullptr);
}

void DebuggerLine(const char* line) {
    std::string text(line);
    text += '\n';
    OutputDebugStringA(text.c_str());
}

// Where the lines go besides the debugger's output, for one value of
// HSCORE_LOG (none when it is unset or empty). A file that cannot be opened
// sends the lines to the standard error, after one line that says so.
class DiagnosticsSink {
public:
    DiagnosticsSink() {
        char setting[MAX_PATH];
        const DWORD length = GetEnvironmentVariableA(kLogEnv, setting, sizeof setting);
        if (length == 0 || length >= sizeof setting) return;
        if (std::strcmp(setting, "stderr") == 0) {
            file_ = GetStdHandle(STD_ERROR_HANDLE);
            return;
        }
        // Appended to by every process that names it; others may read it,
        // and write to it as well.
        file_ = CreateFileA(setting, FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                            OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
        if (file_ != INVALID_HANDLE_VALUE) {
            owned_ = true;
            return;
        }
        char error[256];
        ErrorText(GetLastError(), error, sizeof error);
        std::string notice = std::string("HScoreDll: cannot open the file that ") + kLogEnv +
                             " names, the lines follow on the standard error: " + setting + ": " +
                             error;
        file_ = GetStdHandle(STD_ERROR_HANDLE);
        Write(notice.c_str());
    }
    ~DiagnosticsSink() {
        if (owned_) CloseHandle(file_);
    }
    DiagnosticsSink(const DiagnosticsSink&) = delete;
    DiagnosticsSink& operator=(const DiagnosticsSink&) = delete;

    void Write(const char* line) const {
        DebuggerLine(line);
        // A program without a console has no standard error (a null handle).
        if (file_ != INVALID_HANDLE_VALUE && file_ != nullptr) WriteLine(file_, line);
    }

private:
    HANDLE file_ = INVALID_HANDLE_VALUE;
    bool owned_ = false;
};

// The sink of this process, made on first use and never destroyed, so that
// static objects destroyed at unload may still write to it.
const DiagnosticsSink& ProcessSink() {
    static const DiagnosticsSink* const sink = [] {
        const DWORD saved = GetLastError();
        const auto* made = new DiagnosticsSink();
        SetLastError(saved);
        return made;
    }();
    return *sink;
}

}  // namespace

}  // namespace hs::win32

namespace hs {

using namespace win32;

void SystemServices::LastErrorText(char* out, std::size_t size) {
    const DWORD error = GetLastError();
    ErrorText(error, out, size);
    SetLastError(error);
}

bool SystemServices::LastErrorIsNotFound() {
    const DWORD error = GetLastError();
    return error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND;
}

// The debugger's output always takes the lines.
bool SystemServices::DiagnosticsWanted() { return true; }

void SystemServices::WriteDiagnostic(const char* line) {
    const DWORD saved = GetLastError();
    ProcessSink().Write(line);
    SetLastError(saved);
}

}  // namespace hs
