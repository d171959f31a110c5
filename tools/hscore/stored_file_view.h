// The content of a score file or saved game decoded without the library's
// module-wide table or current game: the table header and every slot of a
// score file, the one entry of a saved game. Entry images are decoded by the
// library's own reader; damage is described, never trusted.
//
// Score file body, after the 16-byte header:
//   16  ComplNumb (u32), HScoreNumb (u32), LastName (32 bytes)
//   56  OffsetTable: ComplNumb x HScoreNumb u32 offsets from the file start,
//       slot m x HScoreNumb + r for mode m and rank r
//   ..  the entry images
// Saved game body: the entry image at offset 16.
#pragma once

#include <cstdint>
#include <string>

#include "score/hscore_entry.h"

namespace hs::tool {

struct SlotView {
    std::uint32_t mode = 0;
    std::uint32_t rank = 0;
    std::uint32_t offset = 0;  // of the entry image, from the start of the file
    bool decoded = false;      // false: the image reaches past the end of the file
    std::uint32_t end = 0;     // offset just after the image, when decoded
    HScoreEntry entry;
};

struct ScoreFileView {
    bool tableHeaderRead = false;  // false: the file ends inside the table header
    std::uint32_t complNumb = 0;
    std::uint32_t hscoreNumb = 0;
    char lastName[kEntryTextSize] = {};
    bool offsetTableFits = false;  // false: the offset table reaches past the end
    std::uint64_t slotCount = 0;   // ComplNumb x HScoreNumb

    bool SlotsReadable() const { return tableHeaderRead && offsetTableFits; }
};

// Decodes the table header of a score file image of `size` bytes (the
// header is not checked here).
ScoreFileView ViewScoreFile(const unsigned char* data, std::uint32_t size);

// Decodes slot `index` (in slot order, below slotCount) of a view whose
// slots are readable. One at a time, so that a damaged file with a huge
// table never holds more than one decoded entry.
SlotView ViewSlot(const unsigned char* data, std::uint32_t size, const ScoreFileView& view,
                  std::uint64_t index);

struct SavedGameView {
    bool decoded = false;      // false: the image reaches past the end of the file
    std::uint32_t end = 0;     // offset just after the image
    HScoreEntry entry;
};

// Decodes a saved-game image of `size` bytes (header not checked here).
SavedGameView ViewSavedGame(const unsigned char* data, std::uint32_t size);

}  // namespace hs::tool
