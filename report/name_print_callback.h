// The host's name print callback: the function that gives the displayed
// form of a player name on the send page. Null until the host sets one.
#pragma once

#include "HScoreDll.h"

namespace hs {

using NamePrintCallback = KRHScorePrintCallBackName;

// Size of the buffer the callback writes into, terminator included.
constexpr int kNamePrintBufferSize = 260;

// Stores the callback; null returns to showing the stored names.
void SetNamePrintCallback(NamePrintCallback callback);
NamePrintCallback GetNamePrintCallback();

}  // namespace hs
