#include "webview/gtk/window_placement.h"

#include <gtest/gtest.h>

namespace tovmere {
namespace {

// The Linux window on screens of every size, with a frame whose title bar is
// 37 pixels tall and whose borders are 1 pixel wide, as xfwm4's default
// theme draws it, or before the frame is known.
TEST(PlaceInWorkArea, KeepsTheWholeWindowInTheWorkArea) {
  const FrameExtents none{};
  const FrameExtents framed{1, 1, 37, 1};
  struct Case {
    const char *screen;
    ScreenArea workArea;
    FrameExtents frame;
    ScreenArea content;
  };
  const Case cases[] = {
      // Room enough: centred in the work area, at 1000 by 850.
      {"1920x1080, no panel", {0, 0, 1920, 1080}, none, {460, 115, 1000, 850}},
      {"1920x1080, framed", {0, 0, 1920, 1080}, framed, {460, 133, 1000, 850}},
      {"1920x1080, 32 px top panel", {0, 32, 1920, 1048}, framed, {460, 149, 1000, 850}},
      // Too short: as tall as the work area less the frame, from its top.
      {"1366x768, no panel", {0, 0, 1366, 768}, none, {183, 0, 1000, 768}},
      {"1366x768, 40 px bottom panel", {0, 0, 1366, 728}, framed, {183, 37, 1000, 690}},
      {"1366x768, 24 px top panel", {0, 24, 1366, 744}, framed, {183, 61, 1000, 706}},
      // 1080p at 150 %: GTK's pixels are 1280 by 720.
      {"1280x720, 48 px left dock", {48, 0, 1232, 720}, framed, {164, 37, 1000, 682}},
      // Narrow too: as wide as fits.
      {"800x600", {0, 0, 800, 600}, framed, {1, 37, 798, 562}},
      // A second monitor right of the first.
      {"second monitor", {1920, 0, 1366, 728}, framed, {2103, 37, 1000, 690}},
  };
  for (const Case &c : cases) {
    const ScreenArea content = placeInWorkArea(c.workArea, 1000, 850, c.frame);
    EXPECT_EQ(content.x, c.content.x) << c.screen;
    EXPECT_EQ(content.y, c.content.y) << c.screen;
    EXPECT_EQ(content.width, c.content.width) << c.screen;
    EXPECT_EQ(content.height, c.content.height) << c.screen;
    // The frame's outer edges.
    EXPECT_GE(content.x - c.frame.left, c.workArea.x) << c.screen;
    EXPECT_GE(content.y - c.frame.top, c.workArea.y) << c.screen;
    EXPECT_LE(content.x + content.width + c.frame.right, c.workArea.x + c.workArea.width)
        << c.screen;
    EXPECT_LE(content.y + content.height + c.frame.bottom, c.workArea.y + c.workArea.height)
        << c.screen;
  }
}

} // namespace
} // namespace tovmere
