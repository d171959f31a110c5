// Lookup and holding of the files embedded in the library (type "stg").
#pragma once

#include <cstdint>

#include "platform/platform.h"

namespace hs {

// One loaded resource, owned by the code that loads it. The bytes stay valid
// until the block is released, and are never written.
class ResourceBlock {
public:
    ResourceBlock() = default;
    ~ResourceBlock() { Release(); }
    ResourceBlock(const ResourceBlock&) = delete;
    ResourceBlock& operator=(const ResourceBlock&) = delete;

    const unsigned char* Data() const { return static_cast<const unsigned char*>(data_); }
    std::uint32_t Size() const { return data_ ? size_ : 0; }
    // Frees the loaded resource; harmless on an empty block.
    void Release();

private:
    friend class ResourceStore;
    ModuleHandle module_ = nullptr;
    ResourceHandle loaded_ = nullptr;
    const void* data_ = nullptr;
    std::uint32_t size_ = 0;
};

class ResourceStore {
public:
    void Bind(ModuleHandle module) { module_ = module; }
    // Releases the block, then loads the named resource (letter case ignored)
    // into it. True when the block holds the resource's bytes.
    bool Load(ResourceBlock& block, const char* name) const;

private:
    ModuleHandle module_ = nullptr;
};

// The two module-wide stores, bound to the library at process attach: one for
// the configuration, one for the templates.
ResourceStore& ConfigResources();
ResourceStore& TemplateResources();

// Loads the named resource into `block` through the template store and
// returns true only when its companion resource "<name>.crc" verifies it.
// The block holds the resource whenever it could be loaded.
bool LoadVerifiedResource(ResourceBlock& block, const char* name);

}  // namespace hs
