#include "preset_step.h"

#include <array>
#include <cstddef>

namespace tovmere {
namespace {

// In the page's order of its quick-preset buttons.
constexpr std::array<QuickPreset, 4> presets{
    {{"focus", "Focus"}, {"unwind", "Unwind"}, {"meditation", "Meditation"}, {"nap", "Power nap"}}};

} // namespace

QuickPreset presetAfter(std::string_view mixName, Step step) {
  const std::size_t count = presets.size();
  for (std::size_t i = 0; i < count; ++i)
    if (presets[i].name == mixName)
      return presets[step == Step::Next ? (i + 1) % count : (i + count - 1) % count];
  return step == Step::Next ? presets.front() : presets.back();
}

void PresetSteps::shown(std::string_view mixName) {
  shown_ = mixName;
  if (asked_ == mixName)
    asked_.reset();
}

void PresetSteps::forget() {
  shown_.clear();
  asked_.reset();
}

QuickPreset PresetSteps::take(Step step) {
  const QuickPreset preset = peek(step);
  asked_ = preset.name;
  return preset;
}

QuickPreset PresetSteps::peek(Step step) const {
  return presetAfter(asked_ ? *asked_ : std::string_view(shown_), step);
}

} // namespace tovmere
