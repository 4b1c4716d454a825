#pragma once

#include "webview/webview.h"

#include <windows.h>

namespace tovmere {

// Tells the view what the system says of the screen its window is on:
// whether the session is locked, and whether the console display is on,
// dimmed or off, so that the view is drawn only while somebody could see
// it. While it watches, the window is registered for both notifications.
// Where the system refuses one, one line on stderr says so, and that part
// of the screen counts as always seen.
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
  void tell(ScreenState screen);

  HWND window_ = nullptr;
  WebView *view_ = nullptr;
  ScreenState screen_;
  bool sessionWatched_ = false;
  bool displayWatched_ = false;
  HPOWERNOTIFY display_ = nullptr;
};

} // namespace tovmere
