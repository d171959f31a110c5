// Paths of loaded modules: the library's own file and the host's executable.
#include <windows.h>

#include "platform/win32/win32_platform.h"

namespace hs::win32 {

namespace {

// GetModuleFileNameA cuts a path that does not fit and then returns the
// buffer size (without a terminator on older systems): that counts as failure.
bool FileNameOf(HMODULE module, char* out, std::size_t size) {
    if (size == 0) return false;
    const DWORD length = GetModuleFileNameA(module, out, static_cast<DWORD>(size));
    if (length == 0 || length >= size) {
        out[0] = '\0';
        return false;
    }
    return true;
}

}  // namespace

}  // namespace hs::win32

namespace hs {

using namespace win32;

bool SystemServices::ModulePath(ModuleHandle module, char* out, std::size_t size) {
    return FileNameOf(reinterpret_cast<HMODULE>(module), out, size);
}

bool SystemServices::ExecutablePath(char* out, std::size_t size) {
    return FileNameOf(nullptr, out, size);
}

}  // namespace hs
