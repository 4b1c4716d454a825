#pragma once

#include "transport/playback_state.h"

#include "thumbnail_glyph.h"

#include <string>

namespace tovmere {

// The transport buttons in the thumbnail of the program's taskbar button:
// Play/Pause and Stop, as the page's own buttons show them.

struct ThumbnailButtons {
  std::string toggleTip;           // the page's own text of its play button
  Glyph toggleGlyph = Glyph::Play; // Pause while the transport plays
  bool toggleEnabled = false;      // a page is there to press it
  bool stopEnabled = false;        // and its Stop is not disabled
  bool operator==(const ThumbnailButtons &) const = default;
};

// The buttons for the page's last report (an empty badge: no page, or none
// that has reported yet) and the playback status it gives.
ThumbnailButtons thumbnailButtons(const TransportReport &lastReport, PlaybackStatus status);
} // namespace tovmere
