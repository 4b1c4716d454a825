#include "screen_changes.h"

namespace tovmere {

ScreenState afterSessionChange(ScreenState screen, std::uintptr_t change) {
  if (change == sessionLocked)
    screen.locked = true;
  else if (change == sessionUnlocked)
    screen.locked = false;
  return screen;
}

ScreenState afterDisplayState(ScreenState screen, std::uint32_t state) {
  switch (state) {
  case consoleDisplayOff:
    screen.display = DisplayPower::off;
    break;
  case consoleDisplayOn:
    screen.display = DisplayPower::on;
    break;
  case consoleDisplayDimmed:
    screen.display = DisplayPower::dimmed;
    break;
  default:
    break;
  }
  return screen;
}

} // namespace tovmere
