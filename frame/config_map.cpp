/*
 * Keeps text pairs in an ordered map whose comparison folds ASCII letters, so every lookup finds a
 * key whatever its case. StoreConfigEntry adapts Set to a plain callback, and GlobalConfig
 * supplies one shared instance.
 */
#include "frame/config_map.h"

#include <algorithm>

namespace hs {

namespace {

// Only A to Z change; other bytes, those above 127 included, compare by their unsigned value.
unsigned char FoldAsciiCase(char c) {
    const auto byte = static_cast<unsigned char>(c);
    return byte >= 'A' && byte <= 'Z' ? static_cast<unsigned char>(byte - 'A' + 'a') : byte;
}

}  // namespace

bool ConfigMap::FoldedLess::operator()(const std::string& a, const std::string& b) const {
    // Two keys are the same when neither sorts before the other, as with "Path" and "PATH".
    return std::lexicographical_compare(
        a.begin(), a.end(), b.begin(), b.end(),
        [](char x, char y) { return FoldAsciiCase(x) < FoldAsciiCase(y); });
}

void ConfigMap::Set(const char* key, const char* value) {
    // Assigning through the found entry changes the value only, which is how the first spelling of
    // the key survives.
    auto found = entries_.find(key);
    if (found != entries_.end())
        found->second = value;
    else
        entries_.emplace(key, value);
}

const char* ConfigMap::Get(const char* key, const char* fallback) const {
    auto found = entries_.find(key);
    return found != entries_.end() ? found->second.c_str() : fallback;
}

const char* ConfigMap::StoredKey(const char* key) const {
    auto found = entries_.find(key);
    return found != entries_.end() ? found->first.c_str() : nullptr;
}

void StoreConfigEntry(const char* key, const char* value, void* context) {
    // The context must point to a ConfigMap, as the cast can't check it.
    static_cast<ConfigMap*>(context)->Set(key, value);
}

ConfigMap& GlobalConfig() {
    // Built on first use, so that nothing depends on the order in which the
    // module's static objects are constructed at load time.
    static ConfigMap instance;
    return instance;
}

}  // namespace hs
