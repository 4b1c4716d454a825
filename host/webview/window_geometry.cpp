/*
 * Splits the space left over on each axis in two to centre a window.
 */
#include "window_geometry.h"

namespace tovmere {
namespace {

// -3 gives -((3 + 1) / 2) = -2, where plain -3 / 2 would truncate to -1.
int floorHalf(int value) { return value >= 0 ? value / 2 : -((-value + 1) / 2); }

} // namespace

WindowOrigin centredOrigin(int displayWidth, int displayHeight, int windowWidth, int windowHeight) {
  return {floorHalf(displayWidth - windowWidth), floorHalf(displayHeight - windowHeight)};
}

} // namespace tovmere
