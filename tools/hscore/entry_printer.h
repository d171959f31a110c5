// Prints one HScoreEntry in plain words: name, score and lives decoded from
// their masked counters, mode, time stamp, activity counters, checksums,
// game id, both logs decoded and the four histograms.
#pragma once

#include <cstddef>
#include <cstdio>
#include <string>

#include "score/hscore_entry.h"

namespace hs::tool {

// A fixed text field of `size` bytes (maybe unterminated) as a quoted text:
// up to its first zero byte, with '"', '\' and every byte outside printable
// ASCII written as escapes.
std::string QuotedField(const char* field, std::size_t size);

// Writes the entry, every line starting with `indent`.
void PrintEntry(std::FILE* out, const HScoreEntry& entry, const char* indent);

// True when the slot holds a result: its score reads non-zero.
bool EntryHasScore(const HScoreEntry& entry);

}  // namespace hs::tool
