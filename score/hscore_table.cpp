/*
 * Keeps two parallel vectors, the slots and a terminated copy of each slot's name, that share one
 * index. Build sizes both or leaves both empty, and lookups go through the const Slot, whose null
 * result the score and name readers turn into 0 or an empty text. Code that changes a name in
 * Entries calls SyncNameTexts afterwards, because name pointers given out earlier point into the
 * copies.
 */
#include "score/hscore_table.h"

#include <cstring>

#include "frame/text_copy.h"

namespace hs {

namespace {

// The text handed out for a slot that does not exist.
constexpr char kEmptyText[] = "";

}  // namespace

HScoreEntry* HScoreTable::Slot(std::uint32_t mode, std::uint32_t rank) {
    return const_cast<HScoreEntry*>(static_cast<const HScoreTable*>(this)->Slot(mode, rank));
}

const HScoreEntry* HScoreTable::Slot(std::uint32_t mode, std::uint32_t rank) const {
    if (mode >= ComplNumb || rank >= HScoreNumb || Entries.empty()) return nullptr;
    // Widened to 64 bits so that the product cannot wrap. With 10 ranks, mode 2 and rank 3 give
    // element 23.
    const std::uint64_t index = std::uint64_t{mode} * HScoreNumb + rank;
    // The counts are public fields and can differ from what Entries really holds, so the index is
    // also checked against the vector itself.
    if (index >= Entries.size()) return nullptr;
    return &Entries[static_cast<std::size_t>(index)];
}

void HScoreTable::Build(std::uint32_t hscoreNumb, std::uint32_t complNumb,
                        const char* defaultName) {
    HScoreNumb = hscoreNumb ? hscoreNumb : 1;
    ComplNumb = complNumb ? complNumb : 1;
    StoredVersionKnown = false;
    StoredVersion = FileStamp{};
    // clear alone keeps the capacity; shrink_to_fit asks for the old memory to be released before
    // the new slots are allocated.
    Entries.clear();
    Entries.shrink_to_fit();
    nameTexts_.clear();
    nameTexts_.shrink_to_fit();

    const std::uint64_t slots = std::uint64_t{ComplNumb} * HScoreNumb;
    // For example, 65536 modes of 65536 ranks make 2^32 slots, one more than fits; the counts stay
    // set while both vectors are empty.
    if (slots > UINT32_MAX) return;  // the slot count has no 32-bit form
    try {
        Entries.resize(static_cast<std::size_t>(slots));
        nameTexts_.resize(static_cast<std::size_t>(slots));
    } catch (...) {  // std::bad_alloc, or std::length_error beyond the vector's reach
        // The second resize can fail after the first has succeeded, so both are emptied to keep
        // their lengths equal.
        Entries.clear();
        Entries.shrink_to_fit();
        nameTexts_.clear();
        nameTexts_.shrink_to_fit();
        return;
    }
    ResetSlots(defaultName);
}

void HScoreTable::ResetSlots(const char* defaultName) {
    for (HScoreEntry& slot : Entries) ResetEntry(slot, nullptr, 0, 0, 0, 0, 0, defaultName);
    SyncNameTexts();
}

void HScoreTable::SetLastName(const char* name) {
    CopyField(LastName, kEntryTextSize, name);
    LastName[kEntryTextSize] = '\0';
}

void HScoreTable::Destroy() {
    ComplNumb = 0;
    HScoreNumb = 0;
    std::memset(LastName, 0, sizeof LastName);
    StoredVersionKnown = false;
    StoredVersion = FileStamp{};
    Entries.clear();
    Entries.shrink_to_fit();
    nameTexts_.clear();
    nameTexts_.shrink_to_fit();
}

std::int32_t HScoreTable::SlotScore(std::uint32_t mode, std::uint32_t rank) const {
    const HScoreEntry* slot = Slot(mode, rank);
    return slot ? ReadScore(*slot) : 0;
}

const char* HScoreTable::SlotNameText(std::uint32_t mode, std::uint32_t rank) {
    const HScoreEntry* slot = Slot(mode, rank);
    if (!slot) return kEmptyText;
    // The slot's distance from the first entry is its index in nameTexts_ too. Copying on each
    // call gives the current name even if the slot changed since the last sync.
    char* text = nameTexts_[static_cast<std::size_t>(slot - Entries.data())].data();
    std::memcpy(text, slot->Fixed.Name, kEntryTextSize);
    text[kEntryTextSize] = '\0';
    return text;
}

void HScoreTable::SyncNameTexts() {
    for (std::size_t i = 0; i < Entries.size() && i < nameTexts_.size(); ++i) {
        std::memcpy(nameTexts_[i].data(), Entries[i].Fixed.Name, kEntryTextSize);
        nameTexts_[i][kEntryTextSize] = '\0';
    }
}

HScoreTable& Table() {
    static HScoreTable table;
    return table;
}

bool TableHasScore() {
    for (const HScoreEntry& slot : Table().Entries)
        if (ReadScore(slot) != 0) return true;
    return false;
}

}  // namespace hs
