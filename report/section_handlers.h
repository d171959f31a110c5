// The two handlers that repeat a stretch of a template once for every slot
// of the high-score table with a nonzero score, mode by mode, rank by rank.
// The data record is the expansion's PageData; its cursor names the slot.
#pragma once

#include "report/template_expander.h"

namespace hs {

// Opens the repeated stretch: moves the cursor to the first qualifying slot
// and returns SavePosition.
int SectionStart(EmitFunction emit, void* context, void* data);

// Closes it: counts the repetition, moves the cursor to the next qualifying
// slot and returns ReturnToPosition while there is one, else DropPosition.
int SectionEnd(EmitFunction emit, void* context, void* data);

}  // namespace hs
