// Input observation on Linux. There are no thread hooks: the host's own
// event loop hands each event to the library (KRHScoreMouseEvent and
// KRHScoreKeyEvent), which passes it to the handlers installed through the
// platform interface.
#pragma once

#include <cstdint>

namespace hs::posix {

// A mouse event at screen position (x, y); `buttonReleased` when it is the
// release of the left, right or middle button.
void DeliverMouseEvent(std::int32_t x, std::int32_t y, bool buttonReleased);
// A key-down event; `repeated` when the key was already down (auto-repeat).
void DeliverKeyEvent(bool repeated);

}  // namespace hs::posix
