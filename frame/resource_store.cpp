/*
 * Loads embedded resources into blocks that own them, through two separate stores; a verified load
 * fetches a second resource by a derived name and compares the pair.
 */
#include "frame/resource_store.h"

#include "frame/companion.h"

namespace hs {

void ResourceBlock::Release() {
    data_ = nullptr;
    if (loaded_) Sys().FreeResource(loaded_);
    loaded_ = nullptr;
    module_ = nullptr;
    size_ = 0;
}

bool ResourceStore::Load(ResourceBlock& block, const char* name) const {
    block.Release();
    block.module_ = module_;
    const void* data = nullptr;
    std::uint32_t size = 0;
    block.loaded_ = Sys().LoadResource(module_, name, &data, &size);
    if (!block.loaded_) return false;
    block.data_ = data;
    block.size_ = size;
    // A resource without bytes fails, yet its handle stays in the block until the next release.
    return data != nullptr;
}

ResourceStore& ConfigResources() {
    static ResourceStore store;
    return store;
}

ResourceStore& TemplateResources() {
    static ResourceStore store;
    return store;
}

bool LoadVerifiedResource(ResourceBlock& block, const char* name) {
    if (!TemplateResources().Load(block, name)) return false;
    char companionName[kMaxPath];
    if (!CompanionName(name, companionName, sizeof companionName)) return false;
    // Local, so the companion is released on return, after the comparison has read its bytes.
    ResourceBlock companion;
    return TemplateResources().Load(companion, companionName) &&
           CompanionMatches(block.Data(), block.Size(), companion.Data(), companion.Size());
}

}  // namespace hs
