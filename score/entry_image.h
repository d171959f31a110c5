// The serialised form of one HScoreEntry, shared by the score file and the
// saved-game files. In this order:
//   FixedBlock                      160 bytes, byte for byte
//   LivesLog        LivesLogCount x 12 bytes, oldest first
//   StepIntervals   StepIntervalsCount x 8 bytes (key i32, value i32), ascending
//   ScoreSteps      ScoreStepsCount x 8 bytes
//   StepRates       StepRatesCount x 8 bytes
//   RateDurations   RateDurationsCount x 8 bytes
//   LevelLog        LevelLogCount x 16 bytes, oldest first
// The pair lists come in another order than their counts in the fixed block;
// each count goes with its own list.
#pragma once

#include "score/hscore_entry.h"
#include "score/image_reader.h"
#include "score/image_writer.h"

namespace hs {

// Stores the current number of pairs of the four maps into their counts in
// the entry's own fixed block (the entry keeps these values), then appends
// the entry's image.
void AppendEntryImage(HScoreEntry& entry, ImageWriter& out);

// The length in bytes of the image AppendEntryImage appends for `entry`.
std::uint64_t AppendedImageSize(const HScoreEntry& entry);

// The length in bytes of the image whose fixed block is `fixed`, as its
// counts give it.
std::uint64_t EntryImageSize(const FixedBlock& fixed);

// Decodes the image at the reader's position into `decoded`, which should be
// a fresh entry. False when any part of the image would lie past the end of
// the reader's bytes; nothing is allocated for a count the remaining bytes
// cannot hold. A key that comes twice in a pair list keeps its first value.
bool DecodeEntryImage(ImageReader& in, HScoreEntry& decoded);

// Puts a decoded entry in the place of `destination`: everything comes from
// the image except LastScoreTick, which keeps the destination's value, and
// the two time bases, which continue the stored logs from the current tick.
void InstallReadEntry(HScoreEntry& destination, HScoreEntry&& decoded);

}  // namespace hs
