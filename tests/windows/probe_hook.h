#pragma once

// What the probe and its hook library (probe_hook.cpp) agree on.

#include <windows.h>

namespace probe_hook {

inline constexpr char entryPoint[] = "observeWindow";
inline constexpr WPARAM askMarker = 0x7f3e1c0;
inline constexpr wchar_t answerProperty[] = L"tovmere.probe.class-icons";

// Asks the hook to put its stand-in for the power requests in the program's
// place of the system's (lParam: powerRecord, or powerRefuse for a system
// that refuses the request); the answer property then holds 1 when the
// program's imports were replaced.
inline constexpr WPARAM powerStandInMarker = 0x7f3e1c1;
inline constexpr LPARAM powerRecord = 0;
inline constexpr LPARAM powerRefuse = 1;
inline constexpr wchar_t powerStandInProperty[] = L"tovmere.probe.power-stand-in";

// Asks the hook to send the window the session display's state, as the
// system sends it to a window registered for it (WM_POWERBROADCAST,
// PBT_POWERSETTINGCHANGE): the value in the low byte of lParam, with
// displayConsole for the console display's GUID in its place,
// displayOtherSetting for another power setting's, or displayNoData for a
// setting that carries no value. The answer property then holds 1.
inline constexpr WPARAM displayStateMarker = 0x7f3e1c2;
inline constexpr LPARAM displayOtherSetting = 0x100;
inline constexpr LPARAM displayNoData = 0x200;
inline constexpr LPARAM displayConsole = 0x400;
inline constexpr wchar_t displayStateProperty[] = L"tovmere.probe.display-state";

// The answer: bit 8 set, the large icon's kind in bits 0-3, the small one's in 4-7.
inline constexpr UINT_PTR answered = 0x100;
enum IconKind { iconNone = 0, iconDefault = 1, iconCustom = 2 };

} // namespace probe_hook
