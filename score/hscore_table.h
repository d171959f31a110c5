// The local high-score table: for each game mode (row) a fixed number of
// ranked slots (columns), each an HScoreEntry. Rank 0 is the best.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "score/hscore_entry.h"

namespace hs {

class HScoreTable {
public:
    // The first three fields are also the table header of the score file.
    std::uint32_t ComplNumb = 0;   // number of game modes: the rows
    std::uint32_t HScoreNumb = 0;  // number of ranks in each mode: the columns
    // The name the next ranked result receives. The first kEntryTextSize
    // bytes are the stored field (zero-padded, maybe unterminated); the byte
    // after them is always zero, so the field reads as a terminated text.
    char LastName[kEntryTextSize + 1] = {};
    // Mode-major: the slot of mode m and rank r is element m * HScoreNumb + r.
    // Empty when the table has no slots (before the first build, or when the
    // slots could not be allocated).
    std::vector<HScoreEntry> Entries;
    // The version of the score file the slots last matched (read or
    // written by this process), when known: a change reloads the file
    // first when it differs. Unknown after Build and Destroy.
    bool StoredVersionKnown = false;
    FileStamp StoredVersion;

    bool HasSlots() const { return !Entries.empty(); }
    std::uint32_t SlotCount() const { return static_cast<std::uint32_t>(Entries.size()); }

    // The slot of `mode` and `rank`, or nullptr when they name no slot
    // (mode >= ComplNumb, rank >= HScoreNumb, or no slots at all). Note the
    // order: mode first here, while the exports take (rank, mode).
    HScoreEntry* Slot(std::uint32_t mode, std::uint32_t rank);
    const HScoreEntry* Slot(std::uint32_t mode, std::uint32_t rank) const;

    // Sets the counts (0 counts as 1), frees the old slots, allocates
    // ComplNumb x HScoreNumb new ones and resets each to `defaultName`
    // (may be null). When the slot count does not fit in 32 bits or the
    // allocation fails the table keeps the counts but has no slots.
    void Build(std::uint32_t hscoreNumb, std::uint32_t complNumb, const char* defaultName);
    // Resets every slot: no game id, checksums 0, mode 0, the given name.
    void ResetSlots(const char* defaultName);
    // Bounded copy into LastName (null counts as empty).
    void SetLastName(const char* name);
    // Back to the state at library load: counts 0, no slots, LastName empty.
    void Destroy();

    // The score of a slot, 0 when there is no such slot.
    std::int32_t SlotScore(std::uint32_t mode, std::uint32_t rank) const;
    // The name of a slot as a terminated text of at most kEntryTextSize
    // characters, owned by the table; the empty text when there is no such
    // slot. The text stays readable until the slots are rebuilt.
    const char* SlotNameText(std::uint32_t mode, std::uint32_t rank);
    // Brings the handed-out name texts up to date with the slots' fields;
    // called after every change of slot names.
    void SyncNameTexts();

private:
    // One terminated copy of each slot's Name field, in slot order.
    std::vector<std::array<char, kEntryTextSize + 1>> nameTexts_;
};

// The module-wide table, empty when the library is loaded.
HScoreTable& Table();

// True when any slot of any mode holds a score other than 0.
bool TableHasScore();

}  // namespace hs
