#include "frame/diagnostics.h"

#include <cstddef>

#include "platform/platform.h"

namespace hs {

namespace {

constexpr char kOutsideAnyCall[] = "library load";

const char* g_call = nullptr;

// Room for the prefix, the call and the text, a path and the error.
constexpr std::size_t kLineSize = 2 * kMaxPath + 512;

// Appends `text` to `line` as far as it fits with the terminator.
void Append(char* line, std::size_t& length, const char* text) {
    for (; *text && length + 1 < kLineSize; ++text) line[length++] = *text;
    line[length] = '\0';
}

void Write(const char* what, const char* path, const char* error) {
    char line[kLineSize];
    std::size_t length = 0;
    line[0] = '\0';
    Append(line, length, "HScoreDll: ");
    Append(line, length, CurrentCall());
    Append(line, length, ": ");
    Append(line, length, what);
    if (path) {
        Append(line, length, ": ");
        Append(line, length, path);
    }
    if (error && *error) {
        Append(line, length, ": ");
        Append(line, length, error);
    }
    Sys().WriteDiagnostic(line);
}

}  // namespace

DiagnosticCall::DiagnosticCall(const char* name) : previous_(g_call) { g_call = name; }
DiagnosticCall::~DiagnosticCall() { g_call = previous_; }

const char* CurrentCall() { return g_call ? g_call : kOutsideAnyCall; }

void ReportSystemFailure(const char* what, const char* path) {
    if (!Sys().DiagnosticsWanted()) return;  // leaves the error as it was
    char error[256];
    error[0] = '\0';
    Sys().LastErrorText(error, sizeof error);
    Write(what, path, error);
}

void ReportFailure(const char* what, const char* path) {
    if (Sys().DiagnosticsWanted()) Write(what, path, nullptr);
}

}  // namespace hs
