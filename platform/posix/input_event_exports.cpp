// The Linux-only exports through which a host's event loop reports input.
#include "HScoreDll.h"
#include "exports/export_guard.h"
#include "platform/posix/input_hooks.h"

extern "C" {

KRHSCORE_API void KRHSCORE_CALL KRHScoreMouseEvent(int x, int y, bool buttonReleased) {
    hs::Guarded([&] { hs::posix::DeliverMouseEvent(x, y, buttonReleased); });
}

KRHSCORE_API void KRHSCORE_CALL KRHScoreKeyEvent(bool repeated) {
    hs::Guarded([&] { hs::posix::DeliverKeyEvent(repeated); });
}

}  // extern "C"
