#include "platform/posix/input_hooks.h"

#include "platform/posix/posix_platform.h"

namespace hs::posix {

namespace {

// The window messages and keystroke flags that the handlers understand.
constexpr std::uint32_t kMouseMoveMessage = 0x0200;      // WM_MOUSEMOVE
constexpr std::uint32_t kLeftButtonUpMessage = 0x0202;   // WM_LBUTTONUP
constexpr std::uint32_t kKeyWasDownFlag = 1u << 30;      // previous key state

struct InstalledHooks {
    Platform::KeyHandler keyHandler = nullptr;
    Platform::MouseHandler mouseHandler = nullptr;
    // The position of the last delivered mouse event.
    std::int32_t x = 0;
    std::int32_t y = 0;
};

InstalledHooks& Hooks() {
    static InstalledHooks hooks;
    return hooks;
}

// The handles are the addresses of the two handler slots.
HookHandle KeyboardHandle() { return &Hooks().keyHandler; }
HookHandle MouseHandle() { return &Hooks().mouseHandler; }

}  // namespace

void DeliverMouseEvent(std::int32_t x, std::int32_t y, bool buttonReleased) {
    InstalledHooks& hooks = Hooks();
    hooks.x = x;
    hooks.y = y;
    if (hooks.mouseHandler)
        hooks.mouseHandler(buttonReleased ? kLeftButtonUpMessage : kMouseMoveMessage, x, y);
}

void DeliverKeyEvent(bool repeated) {
    InstalledHooks& hooks = Hooks();
    if (hooks.keyHandler) hooks.keyHandler(repeated ? kKeyWasDownFlag : 0u);
}

}  // namespace hs::posix

namespace hs {

using namespace posix;

HookHandle SystemServices::InstallKeyboardHook(KeyHandler handler) {
    if (!handler || Hooks().keyHandler) return nullptr;
    Hooks().keyHandler = handler;
    return KeyboardHandle();
}

HookHandle SystemServices::InstallMouseHook(MouseHandler handler) {
    if (!handler || Hooks().mouseHandler) return nullptr;
    Hooks().mouseHandler = handler;
    return MouseHandle();
}

void SystemServices::RemoveHook(HookHandle hook) {
    if (hook == KeyboardHandle()) Hooks().keyHandler = nullptr;
    if (hook == MouseHandle()) Hooks().mouseHandler = nullptr;
}

void SystemServices::CursorPos(std::int32_t* x, std::int32_t* y) {
    *x = Hooks().x;
    *y = Hooks().y;
}

}  // namespace hs
