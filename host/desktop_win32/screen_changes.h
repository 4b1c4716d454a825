#pragma once

#include "webview/view_visibility.h"

#include <cstdint>

namespace tovmere {

// What the system's notifications to the window say of the screen, as
// numbers in, screen state out.

// The session changes a window registered for them hears (the wParam of
// WM_WTSSESSION_CHANGE). Of all of them only locking and unlocking say
// whether somebody could see the screen.
inline constexpr std::uintptr_t sessionLocked = 0x7;   // WTS_SESSION_LOCK
inline constexpr std::uintptr_t sessionUnlocked = 0x8; // WTS_SESSION_UNLOCK

// The values of the console display state's power setting.
inline constexpr std::uint32_t consoleDisplayOff = 0;
inline constexpr std::uint32_t consoleDisplayOn = 1;
inline constexpr std::uint32_t consoleDisplayDimmed = 2;

// The screen after the session changed: locked by a lock, unlocked by an
// unlock; any other change leaves it as it was.
ScreenState afterSessionChange(ScreenState screen, std::uintptr_t change);

// The screen after the console display's state was reported; a value
// unknown here leaves it as it was.
ScreenState afterDisplayState(ScreenState screen, std::uint32_t state);

} // namespace tovmere
