#include "desktop_win32/screen_changes.h"

#include <gtest/gtest.h>

namespace {

using tovmere::afterDisplayState;
using tovmere::afterSessionChange;
using tovmere::DisplayPower;
using tovmere::isConnect;
using tovmere::screenOf;
using tovmere::sessionFromInfo;
using tovmere::SessionState;

bool operator==(const SessionState &a, const SessionState &b) {
  return a.locked == b.locked && a.connected == b.connected;
}

const SessionState open{false, true};
const SessionState locked{true, true};
const SessionState away{false, false};
const SessionState lockedAway{true, false};

struct SessionCase {
  const char *what;
  SessionState before;
  std::uintptr_t change;
  SessionState after;
  bool readAnew;
};

TEST(ScreenChanges, LocksUnlocksDisconnectsAndConnectsChangeTheSession) {
  const SessionCase cases[] = {
      {"lock", open, 0x7, locked, false},
      {"unlock", locked, 0x8, open, false},
      {"lock while locked", locked, 0x7, locked, false},
      {"unlock while unlocked", open, 0x8, open, false},
      {"console disconnect", open, 0x2, away, false},
      {"remote disconnect", open, 0x4, away, false},
      {"the lock is kept through a disconnect", locked, 0x4, lockedAway, false},
      {"console connect", away, 0x1, open, true},
      {"remote connect", lockedAway, 0x3, locked, true},
      {"a connect while connected", open, 0x3, open, true},
      {"locked while disconnected", away, 0x7, lockedAway, false},
      {"logon", locked, 0x5, locked, false},
      {"logoff", open, 0x6, open, false},
      {"remote control", away, 0x9, away, false},
      {"session create", open, 0xA, open, false},
  };
  for (const SessionCase &c : cases) {
    EXPECT_TRUE(afterSessionChange(c.before, c.change) == c.after) << c.what;
    EXPECT_EQ(c.readAnew, isConnect(c.change)) << c.what;
  }
}

struct InfoCase {
  const char *what;
  SessionState before;
  std::int32_t connectState;
  std::int32_t flags;
  SessionState after;
};

TEST(ScreenChanges, TheSessionsInformationGivesItsLockAndConnection) {
  const InfoCase cases[] = {
      {"active and unlocked", locked, 0, 1, open},
      {"active and locked", open, 0, 0, locked},
      {"connected, not yet active", away, 1, 1, open},
      {"disconnected", open, 4, 1, away},
      {"disconnected and locked", open, 4, 0, lockedAway},
      {"lock unknown: kept", locked, 0, -1, locked},
      {"lock unknown: kept unlocked", away, 0, -1, open},
      {"an unknown flag", locked, 0, 7, locked},
      {"shadowed counts as connected", away, 3, 1, open},
  };
  for (const InfoCase &c : cases)
    EXPECT_TRUE(sessionFromInfo(c.before, c.connectState, c.flags) == c.after) << c.what;
}

TEST(ScreenChanges, ASessionNobodyIsConnectedToCountsAsLocked) {
  EXPECT_FALSE(screenOf(open, DisplayPower::on).locked);
  EXPECT_TRUE(screenOf(locked, DisplayPower::on).locked);
  EXPECT_TRUE(screenOf(away, DisplayPower::on).locked);
  EXPECT_TRUE(screenOf(lockedAway, DisplayPower::on).locked);
  EXPECT_EQ(DisplayPower::dimmed, screenOf(away, DisplayPower::dimmed).display);
}

struct DisplayCase {
  const char *what;
  DisplayPower before;
  std::uint32_t state;
  DisplayPower after;
};

TEST(ScreenChanges, TheSessionDisplaysStateIsTheDisplaysPower) {
  const DisplayCase cases[] = {
      {"off", DisplayPower::on, 0, DisplayPower::off},
      {"on", DisplayPower::off, 1, DisplayPower::on},
      {"dimmed", DisplayPower::on, 2, DisplayPower::dimmed},
      {"dimmed after off", DisplayPower::off, 2, DisplayPower::dimmed},
      {"an unknown value", DisplayPower::off, 3, DisplayPower::off},
      {"all bits set", DisplayPower::dimmed, 0xFFFFFFFF, DisplayPower::dimmed},
  };
  for (const DisplayCase &c : cases)
    EXPECT_EQ(c.after, afterDisplayState(c.before, c.state)) << c.what;
}

} // namespace
