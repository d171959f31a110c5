/*
 * Repeats a stretch of a template by moving the cursor in PageData over the score table.
 * SectionStart finds the first slot with a nonzero score, and SectionEnd finds the next one. A
 * CursorMode that has reached ComplNumb means none is left.
 */
#include "report/section_handlers.h"

#include "report/page_data.h"
#include "score/hscore_table.h"

namespace hs {

namespace {

bool Qualifies(const HScoreTable& table, std::uint32_t mode, std::uint32_t rank) {
    const HScoreEntry* slot = table.Slot(mode, rank);
    return slot != nullptr && slot->Fixed.Score.Read() != 0;
}

// Moves the cursor on, mode-major, until it names a slot with a nonzero
// score or has passed the last mode.
void AdvanceToQualifyingSlot(PageData& page) {
    const HScoreTable& table = Table();
    if (!table.HasSlots()) {
        page.CursorMode = table.ComplNumb;
        page.CursorRank = 0;
        return;
    }
    while (page.CursorMode < table.ComplNumb &&
           !Qualifies(table, page.CursorMode, page.CursorRank)) {
        // With HScoreNumb at 10, rank 9 of mode 0 is followed by rank 0 of mode 1.
        if (++page.CursorRank >= table.HScoreNumb) {
            page.CursorRank = 0;
            ++page.CursorMode;
        }
    }
}

}  // namespace

int SectionStart(EmitFunction, void*, void* data) {
    PageData& page = *static_cast<PageData*>(data);
    page.CursorMode = 0;
    page.CursorRank = 0;
    page.RowsDone = 0;
    AdvanceToQualifyingSlot(page);
    return SavePosition;
}

int SectionEnd(EmitFunction, void*, void* data) {
    PageData& page = *static_cast<PageData*>(data);
    const HScoreTable& table = Table();
    ++page.RowsDone;
    // Step off the current slot before searching: it still qualifies, so the search would stop on
    // it again and the stretch would repeat forever.
    if (++page.CursorRank >= table.HScoreNumb) {
        page.CursorRank = 0;
        ++page.CursorMode;
    }
    AdvanceToQualifyingSlot(page);
    return page.CursorMode < table.ComplNumb ? ReturnToPosition : DropPosition;
}

}  // namespace hs
