// What the thread hooks of the keyboard and the mouse hand over, in the
// library's terms: a mouse hook's window message becomes a MouseEvent, a
// keyboard hook's keystroke flags word a KeyEvent. Plain arithmetic on the
// numbers, so that the translation is tested on any system.
#pragma once

#include <cstdint>

#include "platform/platform.h"

namespace hs::win32 {

// The releases of the left, right and middle button (WM_LBUTTONUP,
// WM_RBUTTONUP, WM_MBUTTONUP). Every other message of a mouse hook, the
// extra buttons and the non-client area among them, only reports a position.
constexpr std::uint32_t kLeftButtonUpMessage = 0x0202;
constexpr std::uint32_t kRightButtonUpMessage = 0x0205;
constexpr std::uint32_t kMiddleButtonUpMessage = 0x0208;

// Bits of the keystroke flags word: the key was down before the message,
// and the key is being released.
constexpr std::uint32_t kPreviousKeyStateFlag = 1u << 30;
constexpr std::uint32_t kTransitionStateFlag = 1u << 31;

inline MouseEvent MouseEventOf(std::uint32_t message, std::int32_t x, std::int32_t y) {
    MouseEvent event;
    const bool release = message == kLeftButtonUpMessage || message == kRightButtonUpMessage ||
                         message == kMiddleButtonUpMessage;
    event.kind = release ? MouseEvent::Kind::ButtonRelease : MouseEvent::Kind::Position;
    event.x = x;
    event.y = y;
    return event;
}

inline KeyEvent KeyEventOf(std::uint32_t flags) {
    if ((flags & kTransitionStateFlag) != 0) return KeyEvent::Release;
    return (flags & kPreviousKeyStateFlag) != 0 ? KeyEvent::Repeat : KeyEvent::Press;
}

}  // namespace hs::win32
