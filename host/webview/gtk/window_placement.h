#pragma once

namespace tovmere {

// A rectangle in the screen's pixels.
struct ScreenArea {
  int x = 0;
  int y = 0;
  int width = 0;
  int height = 0;
};

// What the window manager's frame adds on each side of the window's content
// (the title bar on top); nothing before the frame is known.
struct FrameExtents {
  int left = 0;
  int right = 0;
  int top = 0;
  int bottom = 0;
};

// Where the window's content goes, and its size, so that the whole window,
// frame included, lies in the monitor's work area (the monitor less its
// panels and docks): the wanted size where it fits, centred in the work
// area; on a side where it does not fit, as much as fits, flush with the
// work area's edges.
ScreenArea placeInWorkArea(const ScreenArea &workArea, int width, int height,
                           const FrameExtents &frame);

} // namespace tovmere
