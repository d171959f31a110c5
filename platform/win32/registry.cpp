// The registry: the portal's machine-wide game-center key and the per-user
// key of the machine identity.
#include <windows.h>

#include "platform/win32/win32_platform.h"

namespace hs::win32 {

namespace {

// Opens the key for reading and writing, creating it when absent.
LONG CreateKey(HKEY root, const char* path, HKEY* key) {
    DWORD disposition = 0;
    return RegCreateKeyExA(root, path, 0, nullptr, REG_OPTION_NON_VOLATILE, KEY_READ | KEY_WRITE,
                           nullptr, key, &disposition);
}

}  // namespace

}  // namespace hs::win32

namespace hs {

using namespace win32;

KeyHandle SystemServices::OpenMachineKey(const char* path) {
    HKEY key = nullptr;
    LONG result = CreateKey(HKEY_LOCAL_MACHINE, path, &key);
    // Only an administrator may write below HKEY_LOCAL_MACHINE. The library
    // only reads this key, so a normal user opens it for reading instead.
    if (result == ERROR_ACCESS_DENIED)
        result = RegOpenKeyExA(HKEY_LOCAL_MACHINE, path, 0, KEY_READ, &key);
    return result == ERROR_SUCCESS ? key : nullptr;
}

KeyHandle SystemServices::CreateUserKey(const char* path) {
    HKEY key = nullptr;
    return CreateKey(HKEY_CURRENT_USER, path, &key) == ERROR_SUCCESS ? key : nullptr;
}

bool SystemServices::QueryValue(KeyHandle key, const char* name, std::uint32_t* type, void* data,
                               std::uint32_t* size) {
    if (!key) return false;
    DWORD valueType = 0;
    DWORD valueSize = size ? *size : 0;
    const LONG result = RegQueryValueExA(static_cast<HKEY>(key), name, nullptr,
                                         type ? &valueType : nullptr, static_cast<BYTE*>(data),
                                         size ? &valueSize : nullptr);
    if (size) *size = valueSize;
    if (result != ERROR_SUCCESS) return false;
    if (type) *type = valueType;
    return true;
}

bool SystemServices::SetValue(KeyHandle key, const char* name, std::uint32_t type, const void* data,
                             std::uint32_t size) {
    if (!key) return false;
    return RegSetValueExA(static_cast<HKEY>(key), name, 0, type, static_cast<const BYTE*>(data),
                          size) == ERROR_SUCCESS;
}

void SystemServices::CloseKey(KeyHandle key) {
    if (key) RegCloseKey(static_cast<HKEY>(key));
}

}  // namespace hs
