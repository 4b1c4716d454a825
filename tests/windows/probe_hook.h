#pragma once

// What the probe and its hook library (probe_hook.cpp) agree on.

#include <windows.h>

namespace probe_hook {

inline constexpr char entryPoint[] = "observeWindow";
inline constexpr WPARAM askMarker = 0x7f3e1c0;
inline constexpr wchar_t answerProperty[] = L"tovmere.probe.class-icons";

// Asks the hook to make the program's PowerCreateRequest fail from now on;
// the answer property then holds 1 when the program's import was replaced.
inline constexpr WPARAM refusePowerRequestMarker = 0x7f3e1c1;
inline constexpr wchar_t refusedProperty[] = L"tovmere.probe.power-request-refused";

// The answer: bit 8 set, the large icon's kind in bits 0-3, the small one's in 4-7.
inline constexpr UINT_PTR answered = 0x100;
enum IconKind { iconNone = 0, iconDefault = 1, iconCustom = 2 };

} // namespace probe_hook
