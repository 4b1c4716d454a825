#pragma once

namespace tovmere {

// What the display the window is on is doing, as the desktop reports it.
// A dimmed display still shows the window.
enum class DisplayPower { on, dimmed, off };

// What the desktop says of the screen beyond the window: whether the session
// is locked or its screensaver is on, and the display's power.
struct ScreenState {
  bool locked = false; // the session is locked, or the screensaver covers it
  DisplayPower display = DisplayPower::on;
};

// Everything the view's drawing depends on outside the page.
struct ViewSurroundings {
  bool windowShown = true;
  bool minimised = false;
  ScreenState screen;
};

// The view is drawn exactly while somebody could see it: the window is shown
// and not minimised, the screen is neither locked nor behind the screensaver,
// and the display is on (or only dimmed). Otherwise the page sees itself
// hidden and stops painting; its sound plays on.
bool isViewDrawn(const ViewSurroundings &surroundings);

} // namespace tovmere
