#include "screen_changes.h"

namespace tovmere {
namespace {

constexpr std::int32_t connectStateDisconnected = 4; // WTSDisconnected
constexpr std::int32_t lockFlag = 0;
constexpr std::int32_t unlockFlag = 1;

} // namespace

SessionState afterSessionChange(SessionState session, std::uintptr_t change) {
  switch (change) {
  case sessionLocked:
    session.locked = true;
    break;
  case sessionUnlocked:
    session.locked = false;
    break;
  case consoleDisconnected:
  case remoteDisconnected:
    session.connected = false;
    break;
  case consoleConnected:
  case remoteConnected:
    session.connected = true;
    break;
  default:
    break;
  }
  return session;
}

bool isConnect(std::uintptr_t change) {
  return change == consoleConnected || change == remoteConnected;
}

SessionState sessionFromInfo(SessionState before, std::int32_t connectState, std::int32_t flags) {
  SessionState session = before;
  session.connected = connectState != connectStateDisconnected;
  if (flags == lockFlag || flags == unlockFlag)
    session.locked = flags == lockFlag;
  return session;
}

ScreenState screenOf(SessionState session, DisplayPower display) {
  return {session.locked || !session.connected, display};
}

DisplayPower afterDisplayState(DisplayPower display, std::uint32_t state) {
  switch (state) {
  case displayOff:
    return DisplayPower::off;
  case displayOn:
    return DisplayPower::on;
  case displayDimmed:
    return DisplayPower::dimmed;
  default:
    return display;
  }
}

} // namespace tovmere
