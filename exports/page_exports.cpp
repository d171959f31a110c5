// The exports of the pages: the look page, whether pages can be shown, and
// the host's name print callback.
#include "HScoreDll.h"
#include "exports/export_guard.h"
#include "report/name_print_callback.h"
#include "report/page_display.h"

extern "C" {

KRHSCORE_API void KRHSCORE_CALL KRHScoreLook(void) {
    hs::Guarded(__func__, [] { hs::ShowLookPage(); });
}

KRHSCORE_API bool KRHSCORE_CALL KRHScoreSendLookIsPresent(void) {
    return hs::Guarded(__func__, false, [] { return hs::PagesAvailable(); });
}

KRHSCORE_API void KRHSCORE_CALL KRHScorePrintCallBackNameSet(KRHScorePrintCallBackName callback) {
    hs::Guarded(__func__, [&] { hs::SetNamePrintCallback(callback); });
}

}  // extern "C"
