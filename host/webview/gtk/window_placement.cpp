#include "window_placement.h"

#include "webview/window_geometry.h"

#include <algorithm>

namespace tovmere {

ScreenArea placeInWorkArea(const ScreenArea &workArea, int width, int height,
                           const FrameExtents &frame) {
  const int horizontal = frame.left + frame.right;
  const int vertical = frame.top + frame.bottom;
  const int contentWidth = std::max(1, std::min(width, workArea.width - horizontal));
  const int contentHeight = std::max(1, std::min(height, workArea.height - vertical));
  const WindowOrigin origin = centredOrigin(workArea.width, workArea.height,
                                            contentWidth + horizontal, contentHeight + vertical);
  return {workArea.x + std::max(0, origin.x) + frame.left,
          workArea.y + std::max(0, origin.y) + frame.top, contentWidth, contentHeight};
}

} // namespace tovmere
