/*
 * Checks where centredOrigin puts a 1000 by 850 window on displays larger and smaller than it, the
 * latter giving negative origins.
 */
#include "webview/window_geometry.h"

#include <gtest/gtest.h>

namespace tovmere {
namespace {

TEST(CentredOrigin, IsTheFloorOfHalfTheDifference) {
  struct Case {
    int displayWidth, displayHeight;
    int x, y;
  };
  // A width of 999 leaves -1, whose half floors to -1 where C++ integer division would give 0;
  // 1001 leaves 1, which floors to 0.
  const Case cases[] = {
      {1920, 1080, 460, 115},  {1366, 768, 183, -41}, // the title bar's top lies above the display
      {1365, 767, 182, -42},                          // odd negative difference: -41.5 rounds down
      {1000, 850, 0, 0},       {999, 849, -1, -1},     {1001, 851, 0, 0},
      {3840, 2160, 1420, 655}, {640, 480, -180, -185},
  };
  for (const Case &c : cases) {
    const WindowOrigin origin = centredOrigin(c.displayWidth, c.displayHeight, 1000, 850);
    EXPECT_EQ(origin.x, c.x) << "on a " << c.displayWidth << "x" << c.displayHeight << " display";
    EXPECT_EQ(origin.y, c.y) << "on a " << c.displayWidth << "x" << c.displayHeight << " display";
  }
}

} // namespace
} // namespace tovmere
