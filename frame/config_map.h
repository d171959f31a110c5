// Map from key text to value text, keys compared ignoring ASCII case.
#pragma once

#include <cstddef>
#include <map>
#include <string>

namespace hs {

class ConfigMap {
public:
    // Replaces the value of a key already held (in any letter case; the key
    // keeps the case in which it was first stored), else inserts the pair.
    void Set(const char* key, const char* value);
    // The stored value, or `fallback` (may be null) when the key is absent.
    // The text stays valid until the entry is replaced or the map destroyed.
    const char* Get(const char* key, const char* fallback) const;
    // The key as stored (in the case of its first occurrence), or null.
    const char* StoredKey(const char* key) const;
    std::size_t Size() const { return entries_.size(); }

private:
    struct FoldedLess {
        bool operator()(const std::string& a, const std::string& b) const;
    };
    std::map<std::string, std::string, FoldedLess> entries_;
};

// The EntryCallback that stores each entry in the ConfigMap given as context.
void StoreConfigEntry(const char* key, const char* value, void* context);

// The module-wide map, filled from "GlobalConfig.ini" at process attach.
ConfigMap& GlobalConfig();

}  // namespace hs
