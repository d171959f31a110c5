// The export that submits the local high-score table.
#include "HScoreDll.h"
#include "exports/export_guard.h"
#include "report/send_operation.h"

extern "C" {

KRHSCORE_API void KRHSCORE_CALL KRHScoreSend(void) {
    hs::Guarded(__func__, [] { hs::SendScores(); });
}

}  // extern "C"
