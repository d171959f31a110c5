// Fuzz target of ParseSettingsText, the reader of "HScoreDll.ini" and
// "GlobalConfig.ini".
//
// The input is the bytes of a settings file as they stand: plain 8-bit text,
// or UTF-16 LE after the byte-order mark FF FE, with or without a first line
// "//codepage N" (the seed corpus has all three). Every entry goes to the
// receivers the library uses: the ConfigMap of the embedded configuration
// and the handler of the settings file, which cuts values into the fixed
// fields of the settings record. The target checks that every delivered text
// is terminated and that the record's fields stay terminated.
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "frame/config_map.h"
#include "frame/settings.h"
#include "frame/settings_parser.h"
#include "fuzz_common.h"

using namespace hs;
using namespace hs::fuzz;

namespace {

struct Receivers {
    ConfigMap map;
    std::size_t entries = 0;
};

void Receive(const char* key, const char* value, void* context) {
    auto& receivers = *static_cast<Receivers*>(context);
    Require(key != nullptr && value != nullptr, "entry texts are given");
    // strlen reads to the terminator: AddressSanitizer reports a missing one.
    volatile std::size_t lengths = std::strlen(key) + std::strlen(value);
    (void)lengths;
    ++receivers.entries;
    StoreConfigEntry(key, value, &receivers.map);
    ApplySettingsEntry(key, value, nullptr);
    Require(receivers.map.Get(key, nullptr) != nullptr, "a stored key is found");
}

template <std::size_t N>
void RequireTerminated(const char (&field)[N], const char* what) {
    Require(std::memchr(field, '\0', N) != nullptr, what);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    FuzzPlatform();
    const HScoreSettings before = Settings();
    Receivers receivers;
    ParseSettingsText(data, static_cast<std::uint32_t>(size), Receive, &receivers);
    Require(receivers.map.Size() <= receivers.entries, "no more keys than entries");

    const HScoreSettings& s = Settings();
    RequireTerminated(s.DMark, "DMark");
    RequireTerminated(s.GName, "GName");
    RequireTerminated(s.GameVer, "GameVer");
    RequireTerminated(s.GPortal, "GPortal");
    RequireTerminated(s.GlbGPlayerHomeUrl, "GlbGPlayerHomeUrl");
    RequireTerminated(s.HScoreUrl, "HScoreUrl");
    RequireTerminated(s.HScorePostUrl, "HScorePostUrl");
    for (const auto& level : s.HScoreLvl) RequireTerminated(level, "HScoreLvl");
    RequireTerminated(s.StorageFolder, "StorageFolder");
    Settings() = before;
    return 0;
}
