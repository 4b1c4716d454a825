#pragma once

#include "webview/view_visibility.h"

#include <cstdint>

namespace tovmere {

// What the system's notifications to the window say of the screen, as
// numbers in, screen state out.

// The session changes a window registered for them hears (the wParam of
// WM_WTSSESSION_CHANGE) that say whether somebody could see the screen.
inline constexpr std::uintptr_t consoleConnected = 0x1;    // WTS_CONSOLE_CONNECT
inline constexpr std::uintptr_t consoleDisconnected = 0x2; // WTS_CONSOLE_DISCONNECT
inline constexpr std::uintptr_t remoteConnected = 0x3;     // WTS_REMOTE_CONNECT
inline constexpr std::uintptr_t remoteDisconnected = 0x4;  // WTS_REMOTE_DISCONNECT
inline constexpr std::uintptr_t sessionLocked = 0x7;       // WTS_SESSION_LOCK
inline constexpr std::uintptr_t sessionUnlocked = 0x8;     // WTS_SESSION_UNLOCK

// The values of the session display status's power setting.
inline constexpr std::uint32_t displayOff = 0;
inline constexpr std::uint32_t displayOn = 1;
inline constexpr std::uint32_t displayDimmed = 2;

// The session the window is in: locked or not, and whether anyone is
// connected to it (a session left by Remote Desktop, or whose console was
// switched away, runs on with nobody to see it).
struct SessionState {
  bool locked = false;
  bool connected = true;
};

// The session after a change: a lock or an unlock, a disconnect or a
// connect; any other change leaves it as it was. After a connect the
// session's state is to be read anew (sessionStateOnConnect), since an
// unlock may have passed unheard while it was disconnected.
SessionState afterSessionChange(SessionState session, std::uintptr_t change);
bool isConnect(std::uintptr_t change);

// The session as WTSQuerySessionInformation describes it (WTSSessionInfoEx,
// level 1): its connection state (WTS_CONNECTSTATE_CLASS, of which only
// WTSDisconnected leaves nobody to see it) and its flags
// (WTS_SESSIONSTATE_LOCK 0, _UNLOCK 1, _UNKNOWN -1: the lock stays as it was).
SessionState sessionFromInfo(SessionState before, std::int32_t connectState, std::int32_t flags);

// What the screen is for the view: a session nobody is connected to counts
// as locked.
ScreenState screenOf(SessionState session, DisplayPower display);

// The display's power after its state was reported; a value unknown here
// leaves it as it was.
DisplayPower afterDisplayState(DisplayPower display, std::uint32_t state);

} // namespace tovmere
