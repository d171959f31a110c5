/*
 * Feeds keyboard and mouse events into the activity counters of the current game. The platform
 * calls KeyHandler and MouseHandler through the hooks that StartActivityMonitor installs. Key
 * repeats and button releases also credit the time since the last credit, while mere movement adds
 * travel and no time. Both handlers and the tick functions share one state with the last tick and
 * cursor position.
 */
#include "score/activity_monitor.h"

#include "frame/diagnostics.h"
#include "score/current_game.h"

namespace hs {

namespace {

ActivityMonitorState& State() {
    static ActivityMonitorState state;
    return state;
}

// |a - b| of two screen coordinates, as the unsigned size of their 32-bit
// difference (so the largest difference cannot overflow).
std::uint32_t Distance(std::int32_t a, std::int32_t b) {
    // Unsigned subtraction wraps instead of overflowing: for -5 and 3 it gives FFFFFFF8, which is
    // negative as signed, and its negation is 8.
    const std::uint32_t difference = static_cast<std::uint32_t>(a) - static_cast<std::uint32_t>(b);
    return static_cast<std::int32_t>(difference) < 0 ? 0u - difference : difference;
}

}  // namespace

const ActivityMonitorState& ActivityMonitor() { return State(); }

void StartActivityMonitor() {
    ActivityMonitorState& state = State();
    // A hook that fails stays null, so the other is still tried and a later start tries this one
    // again.
    if (!state.KeyboardHook && !(state.KeyboardHook = Sys().InstallKeyboardHook(&KeyHandler)))
        ReportSystemFailure("cannot watch the keyboard, key repeats are not counted", nullptr);
    if (!state.MouseHook && !(state.MouseHook = Sys().InstallMouseHook(&MouseHandler)))
        ReportSystemFailure("cannot watch the mouse, clicks and its travel are not counted", nullptr);
    // Gives the first mouse event a real position to measure from.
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
    // The unsigned difference holds across a wrap of the tick count: from FFFFFFF0 to 10 is 32 ms.
    CurrentGame().Fixed.ActiveTimeMs += now - state.LastActivityTick;
    state.LastActivityTick = now;
}

void ResetActivityTick() { State().LastActivityTick = Sys().TickCount(); }

void MouseHandler(const MouseEvent& event) {
    FixedBlock& counters = CurrentGame().Fixed;
    if (event.kind == MouseEvent::Kind::ButtonRelease) {
        counters.MouseClicks += 1;
        CreditActiveTime();
    }
    ActivityMonitorState& state = State();
    const std::uint32_t dx = Distance(event.x, state.LastCursorX);
    const std::uint32_t dy = Distance(event.y, state.LastCursorY);
    state.LastCursorX = event.x;
    state.LastCursorY = event.y;
    // A move by 3 and -7 adds 7.
    counters.MouseTravel += dx > dy ? dx : dy;
}

void KeyHandler(KeyEvent event) {
    if (event == KeyEvent::Repeat) {
        CurrentGame().Fixed.KeyCount += 1;
        CreditActiveTime();
    }
}

}  // namespace hs
