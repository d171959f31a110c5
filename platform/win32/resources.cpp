// Embedded resources of type "stg" in the library's own file (see
// cmake/EmbedResources.cmake). The system looks names up ignoring case.
#include <windows.h>

#include "platform/win32/win32_platform.h"

namespace hs {

ResourceHandle SystemServices::LoadResource(ModuleHandle module, const char* name,
                                           const void** data, std::uint32_t* size) {
    HMODULE library = reinterpret_cast<HMODULE>(module);
    HRSRC found = FindResourceA(library, name, "stg");
    if (!found) return nullptr;
    HGLOBAL loaded = ::LoadResource(library, found);
    if (!loaded) return nullptr;
    *data = LockResource(loaded);
    *size = SizeofResource(library, found);
    return static_cast<ResourceHandle>(loaded);
}

void SystemServices::FreeResource(ResourceHandle resource) {
    if (resource) ::FreeResource(static_cast<HGLOBAL>(resource));
}

}  // namespace hs
