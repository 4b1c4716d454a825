#pragma once

#include "x11_probe.h"

#include <chrono>
#include <optional>
#include <string>

namespace tovmere::test {

// What a desktop adds to an X display under a window manager, as the window
// manager's clients see it: a panel along one edge that reserves room for
// itself (a dock with a strut, as xfce4-panel and KDE's panel are), the work
// area the window manager works out, and the frames it puts around windows.
class X11Desktop {
public:
  X11Desktop();
  ~X11Desktop();
  X11Desktop(const X11Desktop &) = delete;
  X11Desktop &operator=(const X11Desktop &) = delete;

  bool connected() const { return display_ != nullptr; }
  // Whether a window manager runs (_NET_SUPPORTING_WM_CHECK on the root).
  bool windowManagerRuns();
  // Shows a panel of this height along the screen's bottom edge.
  void addBottomPanel(int height);
  // _NET_WORKAREA of the first desktop, once the window manager set it.
  std::optional<Rect> workArea();
  // A client window with exactly this title, inside its frame, once it is
  // viewable.
  std::optional<Window> waitForClient(const std::string &title, std::chrono::milliseconds timeout);
  // The whole window as the screen shows it: the window manager's frame
  // around the client, title bar included (the client itself when it has no
  // frame).
  Window frame(Window client);

private:
  _XDisplay *display_;
  Window panel_ = 0;
};

} // namespace tovmere::test
