#include "thumbnail_buttons.h"

namespace tovmere {

ThumbnailButtons thumbnailButtons(const TransportReport &lastReport, PlaybackStatus status) {
  const bool page = !lastReport.badge.empty();
  return {lastReport.toggleText, status == PlaybackStatus::Playing ? Glyph::Pause : Glyph::Play,
          page, page && !lastReport.busy};
}
} // namespace tovmere
