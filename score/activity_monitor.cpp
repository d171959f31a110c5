#include "score/activity_monitor.h"

#include "score/current_game.h"

namespace hs {

namespace {

constexpr std::uint32_t kLeftButtonUp = 0x0202;    // WM_LBUTTONUP
constexpr std::uint32_t kRightButtonUp = 0x0205;   // WM_RBUTTONUP
constexpr std::uint32_t kMiddleButtonUp = 0x0208;  // WM_MBUTTONUP
constexpr std::uint32_t kPreviousKeyState = 1u << 30;
constexpr std::uint32_t kTransitionState = 1u << 31;

ActivityMonitorState& State() {
    static ActivityMonitorState state;
    return state;
}

// |a - b| of two screen coordinates, as the unsigned size of their 32-bit
// difference (so the largest difference cannot overflow).
std::uint32_t Distance(std::int32_t a, std::int32_t b) {
    const std::uint32_t difference = static_cast<std::uint32_t>(a) - static_cast<std::uint32_t>(b);
    return static_cast<std::int32_t>(difference) < 0 ? 0u - difference : difference;
}

}  // namespace

const ActivityMonitorState& ActivityMonitor() { return State(); }

void StartActivityMonitor() {
    ActivityMonitorState& state = State();
    if (!state.KeyboardHook) state.KeyboardHook = Sys().InstallKeyboardHook(&KeyHandler);
    if (!state.MouseHook) state.MouseHook = Sys().InstallMouseHook(&MouseHandler);
    Sys().CursorPos(&state.LastCursorX, &state.LastCursorY);
    state.LastActivityTick = Sys().TickCount();
}

void StopActivityMonitor() {
    ActivityMonitorState& state = State();
    if (state.KeyboardHook) {
        Sys().RemoveHook(state.KeyboardHook);
        state.KeyboardHook = nullptr;
    }
    if (state.MouseHook) {
        Sys().RemoveHook(state.MouseHook);
        state.MouseHook = nullptr;
    }
}

void CreditActiveTime() {
    ActivityMonitorState& state = State();
    const std::uint32_t now = Sys().TickCount();
    CurrentGame().Fixed.ActiveTimeMs += now - state.LastActivityTick;
    state.LastActivityTick = now;
}

void ResetActivityTick() { State().LastActivityTick = Sys().TickCount(); }

void MouseHandler(std::uint32_t message, std::int32_t x, std::int32_t y) {
    FixedBlock& counters = CurrentGame().Fixed;
    if (message == kLeftButtonUp || message == kRightButtonUp || message == kMiddleButtonUp) {
        counters.MouseClicks += 1;
        CreditActiveTime();
    }
    ActivityMonitorState& state = State();
    const std::uint32_t dx = Distance(x, state.LastCursorX);
    const std::uint32_t dy = Distance(y, state.LastCursorY);
    state.LastCursorX = x;
    state.LastCursorY = y;
    counters.MouseTravel += dx > dy ? dx : dy;
}

void KeyHandler(std::uint32_t flags) {
    if ((flags & kTransitionState) == 0 && (flags & kPreviousKeyState) != 0) {
        CurrentGame().Fixed.KeyCount += 1;
        CreditActiveTime();
    }
}

}  // namespace hs
