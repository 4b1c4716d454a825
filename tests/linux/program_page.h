#pragma once

#include "page_pixels.h"
#include "x11_probe.h"

#include <chrono>

namespace tovmere::test {

// The program's page in its window, found on the window's picture and
// driven with real pointer clicks and key presses, as a user would.
class ProgramPage {
public:
  ProgramPage(X11Probe &x11, Window window) : x11_(x11), window_(window) {}

  // Waits until the page is drawn, its "Play session" button and its three
  // knobs on screen, and notes where the button is; false if that took
  // longer than `timeout`.
  bool waitUntilDrawn(std::chrono::milliseconds timeout);
  Rect playButton() const { return play_; }

  // The transport button: "Play session", or "Pause session" while playing.
  void clickTransport();
  // False when no Stop button was found beside the transport button.
  bool clickStop();
  // Keys go where the page has its keyboard focus; the window has the
  // display's.
  void pressKey(const char *keysym, int times = 1);
  // Off every control (a hovered button changes colour), to the page's
  // bottom left corner.
  void movePointerAway();

private:
  void clickAt(int x, int y); // window coordinates

  X11Probe &x11_;
  Window window_;
  Rect play_;
};

} // namespace tovmere::test
