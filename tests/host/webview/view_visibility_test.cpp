/*
 * Checks isViewDrawn as a pure function of the window's state, the lock state and the display's
 * power, one table row per combination. A single obstacle is enough to stop drawing.
 */
#include "webview/view_visibility.h"

#include <gtest/gtest.h>

namespace {

using tovmere::DisplayPower;
using tovmere::isViewDrawn;
using tovmere::ViewSurroundings;

struct Case {
  const char *what;
  ViewSurroundings surroundings;
  bool drawn;
};

TEST(ViewVisibility, DrawnOnlyWhileSomebodyCouldSeeIt) {
  // The braces hold shown, minimised, then locked and display power. Four rows have one obstacle
  // alone; the later ones combine two conditions, so that "locked while dimmed" proves a dimmed
  // display does not outweigh the lock.
  const Case cases[] = {
      {"shown, unlocked, display on", {true, false, {false, DisplayPower::on}}, true},
      {"display dimmed still shows the window", {true, false, {false, DisplayPower::dimmed}}, true},
      {"display off", {true, false, {false, DisplayPower::off}}, false},
      {"locked or behind the screensaver", {true, false, {true, DisplayPower::on}}, false},
      {"minimised", {true, true, {false, DisplayPower::on}}, false},
      {"not shown yet", {false, false, {false, DisplayPower::on}}, false},
      {"minimised while locked", {true, true, {true, DisplayPower::on}}, false},
      {"locked with the display off", {true, false, {true, DisplayPower::off}}, false},
      {"locked while dimmed", {true, false, {true, DisplayPower::dimmed}}, false},
      {"minimised with the display off", {true, true, {false, DisplayPower::off}}, false},
  };
  for (const Case &c : cases)
    EXPECT_EQ(isViewDrawn(c.surroundings), c.drawn) << c.what;
}

} // namespace
