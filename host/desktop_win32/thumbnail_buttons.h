#pragma once

#include "transport/playback_state.h"

#include "thumbnail_glyph.h"

#include <optional>
#include <string>
#include <string_view>

namespace tovmere {

// The transport buttons in the thumbnail of the program's taskbar button:
// Previous, Play/Pause, Next and Stop, as the page's own buttons show them;
// Previous and Next name the mix they give.

struct ThumbnailButtons {
  std::string toggleTip;           // the page's own text of its play button
  Glyph toggleGlyph = Glyph::Play; // Pause while the transport plays
  bool toggleEnabled = false;      // a page is there to press it
  bool stopEnabled = false;        // and its Stop is not disabled
  std::string previousTip = "Previous";
  std::string nextTip = "Next";
  bool operator==(const ThumbnailButtons &) const = default;
};

// The buttons for the page's last report (an empty badge: no page, or none
// that has reported yet), the playback status it gives, and the mixes
// Previous and Next would give (nothing while no page is there).
ThumbnailButtons thumbnailButtons(const TransportReport &lastReport, PlaybackStatus status,
                                  std::optional<std::string_view> previousMix = std::nullopt,
                                  std::optional<std::string_view> nextMix = std::nullopt);
} // namespace tovmere
