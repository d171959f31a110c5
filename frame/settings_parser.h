// Reader of the key-and-value settings text ("HScoreDll.ini", "GlobalConfig.ini").
#pragma once

#include <cstdint>

namespace hs {

// Receives one complete entry; both texts belong to the parser and are valid
// only during the call.
using EntryCallback = void (*)(const char* key, const char* value, void* context);

// Parses `length` bytes of settings text (no terminator needed; never
// written) and calls `callback` once per complete entry, in text order.
// A text that starts with a UTF-16 LE byte-order mark is first converted to
// an 8-bit code page (the locale's default, or one chosen by a first line
// "//codepage N").
void ParseSettingsText(const void* text, std::uint32_t length, EntryCallback callback,
                       void* context);

}  // namespace hs
