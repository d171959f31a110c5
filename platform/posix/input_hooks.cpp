// Input observation on Linux. There are no hooks on a thread's input: the
// host's own event loop reports each event to the library (the exports
// KRHScoreMouseEvent and KRHScoreKeyEvent), which hands it through
// ReportMouseEvent and ReportKeyEvent to the handlers installed here.
#include "platform/posix/posix_platform.h"

namespace hs::posix {

namespace {

struct InstalledHooks {
    Platform::KeyHandler keyHandler = nullptr;
    Platform::MouseHandler mouseHandler = nullptr;
    // The position of the last reported mouse event.
    std::int32_t x = 0;
    std::int32_t y = 0;
};

InstalledHooks& Hooks() {
    static InstalledHooks hooks;
    return hooks;
}

// The handles are the addresses of the two handler slots.
HookHandle KeyboardHandle() { return reinterpret_cast<HookHandle>(&Hooks().keyHandler); }
HookHandle MouseHandle() { return reinterpret_cast<HookHandle>(&Hooks().mouseHandler); }

}  // namespace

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

void SystemServices::ReportMouseEvent(const MouseEvent& event) {
    InstalledHooks& hooks = Hooks();
    hooks.x = event.x;
    hooks.y = event.y;
    if (hooks.mouseHandler) hooks.mouseHandler(event);
}

void SystemServices::ReportKeyEvent(KeyEvent event) {
    if (Hooks().keyHandler) Hooks().keyHandler(event);
}

}  // namespace hs
