// Thread hooks of the keyboard and the mouse. The hook procedures hand each
// notification to the handler the library installed and always pass it on
// to the next hook unchanged.
#include <windows.h>

#include "frame/library_module.h"
#include "platform/win32/win32_platform.h"

namespace hs::win32 {

namespace {

HHOOK g_keyboardHook = nullptr;
HHOOK g_mouseHook = nullptr;
Platform::KeyHandler g_keyHandler = nullptr;
Platform::MouseHandler g_mouseHandler = nullptr;

// A negative code asks the procedure to pass the notification on without
// looking at it; every other code (HC_ACTION, HC_NOREMOVE) carries one.
LRESULT CALLBACK KeyboardProc(int code, WPARAM virtualKey, LPARAM flags) {
    if (code >= 0 && g_keyHandler) g_keyHandler(static_cast<std::uint32_t>(flags));
    return CallNextHookEx(g_keyboardHook, code, virtualKey, flags);
}

LRESULT CALLBACK MouseProc(int code, WPARAM message, LPARAM data) {
    if (code >= 0 && g_mouseHandler && data) {
        const auto* mouse = reinterpret_cast<const MOUSEHOOKSTRUCT*>(data);
        g_mouseHandler(static_cast<std::uint32_t>(message), mouse->pt.x, mouse->pt.y);
    }
    return CallNextHookEx(g_mouseHook, code, message, data);
}

HHOOK InstallThreadHook(int kind, HOOKPROC procedure) {
    return SetWindowsHookExA(kind, procedure, static_cast<HINSTANCE>(LibraryModule()),
                             GetCurrentThreadId());
}

}  // namespace

}  // namespace hs::win32

namespace hs {

using namespace win32;

HookHandle SystemServices::InstallKeyboardHook(KeyHandler handler) {
    g_keyHandler = handler;
    g_keyboardHook = InstallThreadHook(WH_KEYBOARD, KeyboardProc);
    return g_keyboardHook;
}

HookHandle SystemServices::InstallMouseHook(MouseHandler handler) {
    g_mouseHandler = handler;
    g_mouseHook = InstallThreadHook(WH_MOUSE, MouseProc);
    return g_mouseHook;
}

void SystemServices::RemoveHook(HookHandle hook) {
    if (!hook) return;
    UnhookWindowsHookEx(static_cast<HHOOK>(hook));
    if (hook == g_keyboardHook) g_keyboardHook = nullptr;
    if (hook == g_mouseHook) g_mouseHook = nullptr;
}

void SystemServices::CursorPos(std::int32_t* x, std::int32_t* y) {
    POINT position{};
    GetCursorPos(&position);
    *x = position.x;
    *y = position.y;
}

}  // namespace hs
