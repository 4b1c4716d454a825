#include "view_visibility.h"

namespace tovmere {

bool isViewDrawn(const ViewSurroundings &surroundings) {
  return surroundings.windowShown && !surroundings.minimised && !surroundings.screen.locked &&
         surroundings.screen.display != DisplayPower::off;
}

} // namespace tovmere
