#include "desktop_win32/screen_changes.h"

#include <gtest/gtest.h>

namespace {

using tovmere::afterDisplayState;
using tovmere::afterSessionChange;
using tovmere::DisplayPower;
using tovmere::ScreenState;

bool operator==(const ScreenState &a, const ScreenState &b) {
  return a.locked == b.locked && a.display == b.display;
}

struct SessionCase {
  const char *what;
  ScreenState before;
  std::uintptr_t change;
  ScreenState after;
};

TEST(ScreenChanges, OnlyLockAndUnlockChangeTheLock) {
  const ScreenState open{false, DisplayPower::on};
  const ScreenState locked{true, DisplayPower::on};
  const ScreenState lockedDark{true, DisplayPower::off};
  const SessionCase cases[] = {
      {"lock", open, 0x7, locked},
      {"unlock", locked, 0x8, open},
      {"lock while locked", locked, 0x7, locked},
      {"unlock while unlocked", open, 0x8, open},
      {"the display's state is kept through a lock", {false, DisplayPower::off}, 0x7, lockedDark},
      {"and through an unlock", lockedDark, 0x8, {false, DisplayPower::off}},
      {"console connect", locked, 0x1, locked},
      {"console disconnect", open, 0x2, open},
      {"remote connect", locked, 0x3, locked},
      {"remote disconnect", open, 0x4, open},
      {"logon", locked, 0x5, locked},
      {"logoff", open, 0x6, open},
      {"remote control", locked, 0x9, locked},
      {"session create", open, 0xA, open},
  };
  for (const SessionCase &c : cases)
    EXPECT_TRUE(afterSessionChange(c.before, c.change) == c.after) << c.what;
}

struct DisplayCase {
  const char *what;
  ScreenState before;
  std::uint32_t state;
  ScreenState after;
};

TEST(ScreenChanges, TheConsoleDisplaysStateIsTheDisplaysPower) {
  const DisplayCase cases[] = {
      {"off", {false, DisplayPower::on}, 0, {false, DisplayPower::off}},
      {"on", {false, DisplayPower::off}, 1, {false, DisplayPower::on}},
      {"dimmed", {false, DisplayPower::on}, 2, {false, DisplayPower::dimmed}},
      {"dimmed after off", {false, DisplayPower::off}, 2, {false, DisplayPower::dimmed}},
      {"the lock is kept", {true, DisplayPower::on}, 0, {true, DisplayPower::off}},
      {"an unknown value", {false, DisplayPower::off}, 3, {false, DisplayPower::off}},
      {"all bits set", {false, DisplayPower::dimmed}, 0xFFFFFFFF, {false, DisplayPower::dimmed}},
  };
  for (const DisplayCase &c : cases)
    EXPECT_TRUE(afterDisplayState(c.before, c.state) == c.after) << c.what;
}

} // namespace
