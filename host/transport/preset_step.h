#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace tovmere {

// The desktop's Next and Previous step through the page's quick presets in
// the order the page shows them, wrapping round at either end.
struct QuickPreset {
  std::string_view key;  // the button's data-preset
  std::string_view name; // the mix name the page then shows
};

enum class Step { Next, Previous };

// The preset a step gives from the mix the page shows. A mix that is none
// of the presets (the page's own mix) steps in from the ends: Next gives the
// first preset, Previous the last.
QuickPreset presetAfter(std::string_view mixName, Step step);

// Steps as the desktop sends them, which may come faster than the page
// reports each new mix: a step goes on from the mix the last one asked for
// until the page shows it.
class PresetSteps {
public:
  // The mix the page shows now.
  void shown(std::string_view mixName);
  // The page is gone, or starts afresh.
  void forget();
  // The preset the step gives; it is asked for from now on.
  QuickPreset take(Step step);
  // The preset the step would give, asking nothing.
  QuickPreset peek(Step step) const;

private:
  std::string shown_;
  std::optional<std::string_view> asked_;
};

} // namespace tovmere
