// Embedded resources: the files of resources/ compiled into the library
// (see embedded_resources.h), found by name ignoring letter case.
#include <strings.h>

#include "platform/posix/embedded_resources.h"
#include "platform/posix/posix_platform.h"

namespace hs {

ResourceHandle SystemServices::LoadResource(ModuleHandle, const char* name, const void** data,
                                           std::uint32_t* size) {
    if (!name) return nullptr;
    for (std::size_t i = 0; i < posix::kEmbeddedResourceCount; ++i) {
        const posix::EmbeddedResource& resource = posix::kEmbeddedResources[i];
        if (strcasecmp(resource.name, name) != 0) continue;
        *data = resource.data;
        *size = resource.size;
        return reinterpret_cast<ResourceHandle>(const_cast<posix::EmbeddedResource*>(&resource));
    }
    return nullptr;
}

// The resources are part of the library's image: nothing to release.
void SystemServices::FreeResource(ResourceHandle) {}

}  // namespace hs
