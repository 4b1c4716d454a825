#include "volume_knob.h"

#include <charconv>
#include <cmath>

namespace tovmere {

std::optional<int> parseVolumeReport(std::string_view text) {
  constexpr std::string_view prefix = "volume=";
  if (text.substr(0, prefix.size()) != prefix)
    return std::nullopt;
  const std::string_view digits = text.substr(prefix.size());
  int value = -1;
  const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
  if (error != std::errc() || end != digits.data() + digits.size() || value < 0 || value > 100)
    return std::nullopt;
  return value;
}

int knobValueFor(double volume) {
  if (!(volume > 0)) // below 0, or not a number
    return 0;
  if (volume >= 1)
    return 100;
  return static_cast<int>(std::lround(volume * 100));
}

double volumeFor(int knobValue) { return knobValue / 100.0; }

} // namespace tovmere
