#include "window_icons.h"

namespace tovmere {

std::array<std::string_view, 5> windowIconPngs() {
  return {windowIcon16Png(), windowIcon32Png(), windowIcon48Png(), windowIcon64Png(),
          windowIcon256Png()};
}

} // namespace tovmere
