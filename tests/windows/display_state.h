#pragma once

// The display's state as the system sends it to a window registered for it,
// shared by the test libraries that send it inside tovmere.exe. Source: the
// Power Setting GUIDs reference (each display setting's value a DWORD, 0 off,
// 1 on, 2 dimmed).

#include <windows.h>

#include <cstring>

namespace standin {

// GUID_CONSOLE_DISPLAY_STATE (the physical console's display),
// GUID_SESSION_DISPLAY_STATUS (the display of the session the program is in,
// a Remote Desktop one included), and a power setting of another kind:
// GUID_SESSION_USER_PRESENCE.
inline constexpr GUID consoleDisplayState = {
    0x6FE69556, 0x704A, 0x47A0, {0x8F, 0x24, 0xC2, 0x8D, 0x93, 0x6F, 0xDA, 0x47}};
inline constexpr GUID sessionDisplayStatus = {
    0x2B84C20E, 0xAD23, 0x4DDF, {0x93, 0xDB, 0x05, 0xFF, 0xBD, 0x7E, 0xFC, 0xA5}};
inline constexpr GUID sessionUserPresence = {
    0x3C0F4548, 0xC03F, 0x4C4D, {0xB9, 0xF2, 0x23, 0x7E, 0xDE, 0x68, 0x63, 0x76}};

// Sends WM_POWERBROADCAST (PBT_POWERSETTINGCHANGE) with the setting's value,
// a DWORD, or with no value at all.
inline void sendPowerSetting(HWND window, const GUID &powerSetting, DWORD value, bool withValue) {
  alignas(POWERBROADCAST_SETTING) unsigned char
      message[sizeof(POWERBROADCAST_SETTING) + sizeof(DWORD)] = {};
  auto *setting = reinterpret_cast<POWERBROADCAST_SETTING *>(message);
  setting->PowerSetting = powerSetting;
  setting->DataLength = withValue ? sizeof value : 0;
  std::memcpy(setting->Data, &value, sizeof value);
  SendMessageW(window, WM_POWERBROADCAST, PBT_POWERSETTINGCHANGE,
               reinterpret_cast<LPARAM>(setting));
}

} // namespace standin
