#include "screen_watch.h"

#include "diagnostic.h"
#include "screen_changes.h"

#include <cstring>

namespace tovmere {
namespace {

// GUID_CONSOLE_DISPLAY_STATE: the display of the console session, whose
// value is a DWORD (screen_changes.h).
constexpr GUID consoleDisplayState = {
    0x6FE69556, 0x704A, 0x47A0, {0x8F, 0x24, 0xC2, 0x8D, 0x93, 0x6F, 0xDA, 0x47}};

constexpr DWORD notifyForThisSession = 0; // NOTIFY_FOR_THIS_SESSION

// The session notifications of wtsapi32, loaded once from the system's own
// folder and kept, like every system library the program loads itself:
// never from beside the program, where anyone may have put a library.
struct SessionNotifications {
  using Register = BOOL(WINAPI *)(HWND, DWORD);
  using Unregister = BOOL(WINAPI *)(HWND);

  Register registerWindow = nullptr;
  Unregister unregisterWindow = nullptr;
};

const SessionNotifications &sessionNotifications() {
  static const SessionNotifications functions = [] {
    SessionNotifications found;
    if (HMODULE library = LoadLibraryExW(L"wtsapi32.dll", nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32)) {
      found.registerWindow = reinterpret_cast<SessionNotifications::Register>(
          reinterpret_cast<void *>(GetProcAddress(library, "WTSRegisterSessionNotification")));
      found.unregisterWindow = reinterpret_cast<SessionNotifications::Unregister>(
          reinterpret_cast<void *>(GetProcAddress(library, "WTSUnRegisterSessionNotification")));
    }
    return found;
  }();
  return functions;
}

} // namespace

ScreenWatch::~ScreenWatch() { stop(); }

void ScreenWatch::watch(HWND window, WebView &view) {
  stop();
  window_ = window;
  view_ = &view;
  const SessionNotifications &sessions = sessionNotifications();
  sessionWatched_ = sessions.registerWindow && sessions.unregisterWindow &&
                    sessions.registerWindow(window, notifyForThisSession);
  if (!sessionWatched_)
    diagnoseSystemError("the view draws on while the session is locked");
  // The display's state may come while the registration is made.
  displayWatched_ = true;
  display_ =
      RegisterPowerSettingNotification(window, &consoleDisplayState, DEVICE_NOTIFY_WINDOW_HANDLE);
  if (!display_) {
    displayWatched_ = false;
    diagnoseSystemError("the view draws on while the display is off");
  }
}

void ScreenWatch::stop() {
  if (sessionWatched_)
    sessionNotifications().unregisterWindow(window_);
  if (display_)
    UnregisterPowerSettingNotification(display_);
  sessionWatched_ = false;
  displayWatched_ = false;
  display_ = nullptr;
  view_ = nullptr;
  window_ = nullptr;
}

void ScreenWatch::windowMessage(UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_WTSSESSION_CHANGE && sessionWatched_) {
    tell(afterSessionChange(screen_, wParam));
  } else if (message == WM_POWERBROADCAST && wParam == PBT_POWERSETTINGCHANGE && displayWatched_ &&
             lParam) {
    const auto *setting = reinterpret_cast<const POWERBROADCAST_SETTING *>(lParam);
    if (!IsEqualGUID(setting->PowerSetting, consoleDisplayState) ||
        setting->DataLength < sizeof(DWORD))
      return;
    DWORD state = 0;
    std::memcpy(&state, setting->Data, sizeof state);
    tell(afterDisplayState(screen_, state));
  }
}

void ScreenWatch::tell(ScreenState screen) {
  screen_ = screen;
  if (view_)
    view_->setScreenState(screen);
}

} // namespace tovmere
