// Input reports of a Linux host in the form of the earlier exports: kept
// until the exports forward to Platform::ReportMouseEvent and
// ReportKeyEvent themselves.
#pragma once

#include <cstdint>

#include "platform/platform.h"

namespace hs::posix {

inline void DeliverMouseEvent(std::int32_t x, std::int32_t y, bool buttonReleased) {
    MouseEvent event;
    event.kind = buttonReleased ? MouseEvent::Kind::ButtonRelease : MouseEvent::Kind::Position;
    event.x = x;
    event.y = y;
    Sys().ReportMouseEvent(event);
}

inline void DeliverKeyEvent(bool repeated) {
    Sys().ReportKeyEvent(repeated ? KeyEvent::Repeat : KeyEvent::Press);
}

}  // namespace hs::posix
