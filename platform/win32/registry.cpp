// The registry: the portal's machine-wide game-center key (below
// HKEY_LOCAL_MACHINE) and the per-user key of the machine identity (below
// HKEY_CURRENT_USER). Text values are REG_SZ, binary values REG_BINARY.
#include <windows.h>

#include "platform/win32/win32_platform.h"

namespace hs::win32 {

namespace {

// The view of HKEY_LOCAL_MACHINE\SOFTWARE that the library reads: the one
// the 32-bit DLL sees. 64-bit Windows keeps the keys of 32-bit programs (the
// portal's game center among them) apart from those of 64-bit programs, so
// the 64-bit DLL asks for the 32-bit view and both builds read one key. The
// per-user key is the same for both views.
#ifdef _WIN64
constexpr REGSAM kMachineView = KEY_WOW64_32KEY;
#else
constexpr REGSAM kMachineView = 0;
#endif

// Opens the key for reading and writing, creating it when absent.
LONG CreateKey(HKEY root, const char* path, REGSAM view, HKEY* key) {
    DWORD disposition = 0;
    return RegCreateKeyExA(root, path, 0, nullptr, REG_OPTION_NON_VOLATILE,
                           KEY_READ | KEY_WRITE | view, nullptr, key, &disposition);
}

ValueType TypeOf(DWORD registryType) {
    return registryType == REG_SZ ? ValueType::Text
           : registryType == REG_BINARY ? ValueType::Binary
                                        : ValueType::Other;
}

HKEY Key(KeyHandle key) { return reinterpret_cast<HKEY>(key); }

}  // namespace

}  // namespace hs::win32

namespace hs {

using namespace win32;

KeyHandle SystemServices::OpenMachineKey(const char* path) {
    HKEY key = nullptr;
    LONG result = CreateKey(HKEY_LOCAL_MACHINE, path, kMachineView, &key);
    // Only an administrator may write below HKEY_LOCAL_MACHINE. The library
    // only reads this key, so a normal user opens it for reading instead.
    if (result == ERROR_ACCESS_DENIED)
        result = RegOpenKeyExA(HKEY_LOCAL_MACHINE, path, 0, KEY_READ | kMachineView, &key);
    return result == ERROR_SUCCESS ? reinterpret_cast<KeyHandle>(key) : nullptr;
}

KeyHandle SystemServices::CreateUserKey(const char* path) {
    HKEY key = nullptr;
    return CreateKey(HKEY_CURRENT_USER, path, 0, &key) == ERROR_SUCCESS ? reinterpret_cast<KeyHandle>(key)
                                                                     : nullptr;
}

bool SystemServices::QueryValue(KeyHandle key, const char* name, ValueType* type, void* data,
                               std::uint32_t* size) {
    if (!key) return false;
    DWORD valueType = 0;
    DWORD valueSize = size ? *size : 0;
    const LONG result = RegQueryValueExA(Key(key), name, nullptr,
                                         type ? &valueType : nullptr, static_cast<BYTE*>(data),
                                         size ? &valueSize : nullptr);
    if (size) *size = valueSize;
    if (result != ERROR_SUCCESS) return false;
    if (type) *type = TypeOf(valueType);
    return true;
}

bool SystemServices::SetValue(KeyHandle key, const char* name, ValueType type, const void* data,
                             std::uint32_t size) {
    if (!key || type == ValueType::Other) return false;
    const DWORD registryType = type == ValueType::Text ? REG_SZ : REG_BINARY;
    return RegSetValueExA(Key(key), name, 0, registryType, static_cast<const BYTE*>(data), size) ==
           ERROR_SUCCESS;
}

void SystemServices::CloseKey(KeyHandle key) {
    if (key) RegCloseKey(Key(key));
}

}  // namespace hs
