// The diagnostics' lines on Windows. Not written yet: no line is wanted,
// and the last error has no text; only whether it is a name not found.
#include <windows.h>

#include "platform/win32/win32_platform.h"

namespace hs {

void SystemServices::LastErrorText(char* out, std::size_t size) {
    if (size) out[0] = '\0';
}

bool SystemServices::LastErrorIsNotFound() {
    const DWORD error = GetLastError();
    return error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND;
}

bool SystemServices::DiagnosticsWanted() { return false; }

void SystemServices::WriteDiagnostic(const char*) {}

}  // namespace hs
