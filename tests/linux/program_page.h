#pragma once

#include "page_pixels.h"
#include "sound_server.h"
#include "x11_probe.h"

#include <chrono>
#include <functional>
#include <optional>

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
  // Whether the transport button takes clicks: it is dimmed while the page
  // waits on the audio output. (Not under the pointer: hovered, it changes
  // colour.)
  bool transportEnabled();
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

// Presses play (`press`: a click, a media key) once and waits for the first
// sound on `recording`, as a user listens: where it starts, or nothing
// within a minute. WebKitGTK's audio output now and then never starts on a
// busy machine; the page then tries a second audio context by itself.
std::optional<size_t> playAndListen(const Recording &recording, const std::function<void()> &press);

// The same after the test itself broke the output under a playing page (its
// web process killed or stopped): should the page give up on both its
// starts, say "Audio unavailable" and give its buttons back, a user presses
// again. So does this, once, and says so: when nothing is heard and `idle`
// has held for `patience` on end.
std::optional<size_t> playAndListenAfterBreaking(const Recording &recording,
                                                 const std::function<void()> &press,
                                                 const std::function<bool()> &idle,
                                                 std::chrono::seconds patience);
// With the page at hand: idle while its buttons take clicks. A page that
// plays is heard well within five seconds of giving them back.
std::optional<size_t> playAndListenAfterBreaking(ProgramPage &page, const Recording &recording,
                                                 const std::function<void()> &press);

} // namespace tovmere::test
