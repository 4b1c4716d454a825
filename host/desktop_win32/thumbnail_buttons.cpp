#include "thumbnail_buttons.h"

namespace tovmere {
namespace {

// "Next: Meditation", or the button's name alone while no page is there.
std::string stepTip(std::string_view button, std::optional<std::string_view> mix) {
  std::string tip(button);
  if (mix)
    tip.append(": ").append(*mix);
  return tip;
}

} // namespace

ThumbnailButtons thumbnailButtons(const TransportReport &lastReport, PlaybackStatus status,
                                  std::optional<std::string_view> previousMix,
                                  std::optional<std::string_view> nextMix) {
  const bool page = !lastReport.badge.empty();
  return {lastReport.toggleText,
          status == PlaybackStatus::Playing ? Glyph::Pause : Glyph::Play,
          page,
          page && !lastReport.busy,
          stepTip("Previous", page ? previousMix : std::nullopt),
          stepTip("Next", page ? nextMix : std::nullopt)};
}
} // namespace tovmere
