// Thread hooks of the keyboard and the mouse (SetWindowsHookExA with
// WH_KEYBOARD and WH_MOUSE on the calling thread). The hook procedures
// translate each notification (platform/win32/input_translation.h), hand it
// to the handler the library installed and always pass it on to the next
// hook unchanged.
#include <windows.h>

#include "platform/win32/input_translation.h"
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
    if (code >= 0 && g_keyHandler) g_keyHandler(KeyEventOf(static_cast<std::uint32_t>(flags)));
    return CallNextHookEx(g_keyboardHook, code, virtualKey, flags);
}

LRESULT CALLBACK MouseProc(int code, WPARAM message, LPARAM data) {
    if (code >= 0 && g_mouseHandler && data) {
        const auto* mouse = reinterpret_cast<const MOUSEHOOKSTRUCT*>(data);
        g_mouseHandler(MouseEventOf(static_cast<std::uint32_t>(message), mouse->pt.x, mouse->pt.y));
    }
    return CallNextHookEx(g_mouseHook, code, message, data);
}

// The hooks belong to the module that holds their procedures: this library.
HHOOK InstallThreadHook(int kind, HOOKPROC procedure) {
    HMODULE self = nullptr;
    if (!GetModuleHandleExA(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS |
                                GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                            reinterpret_cast<LPCSTR>(procedure), &self))
        return nullptr;
    return SetWindowsHookExA(kind, procedure, self, GetCurrentThreadId());
}

}  // namespace

}  // namespace hs::win32

namespace hs {

using namespace win32;

HookHandle SystemServices::InstallKeyboardHook(KeyHandler handler) {
    g_keyHandler = handler;
    g_keyboardHook = InstallThreadHook(WH_KEYBOARD, KeyboardProc);
    return reinterpret_cast<HookHandle>(g_keyboardHook);
}

HookHandle SystemServices::InstallMouseHook(MouseHandler handler) {
    g_mouseHandler = handler;
    g_mouseHook = InstallThreadHook(WH_MOUSE, MouseProc);
    return reinterpret_cast<HookHandle>(g_mouseHook);
}

void SystemServices::RemoveHook(HookHandle hook) {
    if (!hook) return;
    HHOOK removed = reinterpret_cast<HHOOK>(hook);
    UnhookWindowsHookEx(removed);
    if (removed == g_keyboardHook) g_keyboardHook = nullptr;
    if (removed == g_mouseHook) g_mouseHook = nullptr;
}

void SystemServices::CursorPos(std::int32_t* x, std::int32_t* y) {
    POINT position{};
    GetCursorPos(&position);
    *x = position.x;
    *y = position.y;
}

// The hooks see the input themselves.
void SystemServices::ReportMouseEvent(const MouseEvent&) {}
void SystemServices::ReportKeyEvent(KeyEvent) {}

}  // namespace hs
