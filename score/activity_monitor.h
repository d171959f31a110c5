// The activity monitor: watches the keyboard and mouse input of the game's
// thread and advances the four activity counters of the current game
// (ActiveTimeMs, MouseTravel, MouseClicks, KeyCount).
#pragma once

#include <cstdint>

#include "platform/platform.h"

namespace hs {

// What the monitor owns itself; the counters belong to CurrentGame().
struct ActivityMonitorState {
    HookHandle KeyboardHook = nullptr;
    HookHandle MouseHook = nullptr;
    std::int32_t LastCursorX = 0;  // LastCursorPos
    std::int32_t LastCursorY = 0;
    std::uint32_t LastActivityTick = 0;  // active time is credited up to here
};

// The module-wide monitor state (read-only for callers).
const ActivityMonitorState& ActivityMonitor();

// Installs whichever hook is not installed yet (keyboard first), then reads
// the cursor position and restarts the time accounting from now. Calling it
// again while installed installs nothing more.
void StartActivityMonitor();
// Removes both hooks; the counters and the cursor position stay.
void StopActivityMonitor();
// Adds the time since the last credit or reset to ActiveTimeMs.
void CreditActiveTime();
// Restarts the time accounting from now, crediting nothing.
void ResetActivityTick();

// The input handlers registered with the platform.
// Every mouse event adds the larger of its two distances from the last
// position to MouseTravel; a button release counts as a click.
void MouseHandler(const MouseEvent& event);
// A key repeat (a key-down of a key that was already down) counts.
void KeyHandler(KeyEvent event);

}  // namespace hs
