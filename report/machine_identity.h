// The per-user machine identifier of the score report: a random UUID made
// once and kept in the user's key store, so that every report of every game
// using the library on this account carries the same value.
#pragma once

#include <cstdint>

#include "report/template_expander.h"

namespace hs {

// Where the identifier is kept: below the current user's root.
constexpr const char* kMachineIdKey = "software\\tarnwick\\krgplayer";
constexpr const char* kMachineIdValue = "DataID";
constexpr std::uint32_t kMachineIdSize = 16;

// Fetches the stored identifier into `out` (16 bytes). A value that is
// missing, not binary or not exactly 16 bytes is replaced by a new UUID,
// which is stored. When the key cannot be opened the new UUID serves this
// one call only.
void FetchMachineId(unsigned char* out);

// Handler of XML_MACHINE_ID: appends the identifier as 32 uppercase
// hexadecimal digits to the ByteBuffer given as context; returns Continue.
int MachineIdHandler(EmitFunction emit, void* context, void* data);

}  // namespace hs
