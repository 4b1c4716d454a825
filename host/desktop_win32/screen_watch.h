#pragma once

#include "screen_changes.h"
#include "webview/webview.h"

#include <windows.h>

namespace tovmere {

// Tells the view what the system says of the screen of the session its
// window is in: whether the session is locked or left without anyone
// connected to it, and whether the session's display is on, dimmed or off
// (the session's own: under Remote Desktop the console's monitor may sleep
// while the remote user watches), so that the view is drawn only while
// somebody could see it. While it watches, the window is registered for both
// notifications. The session's state is read as the watch starts, and again
// on every connect. A session registration the system refuses because its
// session service has not started yet (at sign-in) is tried again every few
// seconds for a while. Where the system refuses one for good, one line on
// stderr says so, and that part of the screen counts as always seen.
class ScreenWatch {
public:
  ScreenWatch() = default;
  ~ScreenWatch();
  ScreenWatch(const ScreenWatch &) = delete;
  ScreenWatch &operator=(const ScreenWatch &) = delete;

  // Registers the window, which must exist, and must already pass its
  // messages to windowMessage(): the display's state comes at once. The
  // view must outlive the watch, or stop() must come first.
  void watch(HWND window, WebView &view);
  // Unregisters the window: call before it is destroyed. Repeats do nothing.
  void stop();
  // A message of the window: its notifications change the view's screen
  // state. Every message still goes on to the window's own procedure.
  void windowMessage(UINT message, WPARAM wParam, LPARAM lParam);

private:
  void watchSession();
  void readSession();
  void tell();

  HWND window_ = nullptr;
  WebView *view_ = nullptr;
  SessionState session_;
  DisplayPower display_ = DisplayPower::on;
  bool sessionWatched_ = false;
  int sessionTries_ = 0;
  bool displayWatched_ = false;
  HPOWERNOTIFY displayRegistration_ = nullptr;
};

} // namespace tovmere
