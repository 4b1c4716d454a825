#pragma once

#include "webview/webview.h"

#include <memory>

namespace tovmere {

// The program's part in the user's desktop session beyond its window: one
// program per session, the desktop's media controls and no sleep while a
// session plays, on Linux and on Windows, where the thumbnail of the
// taskbar button has the transport's buttons as well. The media controls'
// Next and Previous change the mix.
class DesktopSession {
public:
  // Joins the desktop session as the program the settings describe (its
  // application id and title), before its window exists. Null when the
  // program runs there already: that program has been asked to bring its
  // window forward, and this one has nothing more to do.
  static std::unique_ptr<DesktopSession> join(const WindowSettings &settings);

  virtual ~DesktopSession() = default;
  // From now on the session serves this window and its page: call before the
  // page loads. The view must outlive the session's use of it, that is its
  // loop.
  virtual void attach(WebView &view) = 0;
  // No view could be made: the program is about to say so in a message box
  // and end, with no window to bring forward.
  virtual void viewFailed() {}
};

} // namespace tovmere
