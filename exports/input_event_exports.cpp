// The Linux-only exports through which a host's event loop reports input
// (Linux has no hooks on a thread's input). Each is a thin forward to the
// platform, which hands the event to the installed handler as a hook would.
#include "HScoreDll.h"
#include "exports/export_guard.h"
#include "platform/platform.h"

extern "C" {

KRHSCORE_API void KRHSCORE_CALL KRHScoreMouseEvent(int x, int y, bool buttonReleased) {
    hs::Guarded(__func__, [&] {
        hs::MouseEvent event;
        event.kind = buttonReleased ? hs::MouseEvent::Kind::ButtonRelease
                                    : hs::MouseEvent::Kind::Position;
        event.x = x;
        event.y = y;
        hs::Sys().ReportMouseEvent(event);
    });
}

KRHSCORE_API void KRHSCORE_CALL KRHScoreKeyEvent(bool repeated) {
    hs::Guarded(__func__, [&] {
        hs::Sys().ReportKeyEvent(repeated ? hs::KeyEvent::Repeat : hs::KeyEvent::Press);
    });
}

}  // extern "C"
