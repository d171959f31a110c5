#include "report/name_print_callback.h"

namespace hs {

namespace {
// Kept for the library's lifetime; neither KRHScoreInit nor KRHScoreFInit
// resets it.
NamePrintCallback g_callback = nullptr;
}  // namespace

void SetNamePrintCallback(NamePrintCallback callback) { g_callback = callback; }

NamePrintCallback GetNamePrintCallback() { return g_callback; }

}  // namespace hs
