#pragma once

namespace tovmere {

struct WindowOrigin {
  int x = 0;
  int y = 0;
};

// Top-left corner of a window centred on a display: the floor of half the
// difference on each axis, so a display smaller than the window gives a
// negative coordinate (an odd negative difference rounds down, not towards 0).
WindowOrigin centredOrigin(int displayWidth, int displayHeight, int windowWidth, int windowHeight);

} // namespace tovmere
