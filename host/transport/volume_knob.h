#pragma once

#include <optional>
#include <string_view>

namespace tovmere {

// The page's Volume knob as the desktop's volume: the knob goes from 0 to
// 100, the desktop's volume from 0 to 1 (MPRIS), and the sound follows the
// knob's own curve in the page.

// The knob's value in the host script's report of it ("volume=20"); nothing
// when the text is no such report.
std::optional<int> parseVolumeReport(std::string_view text);

// The knob's position for a volume the desktop asks for: the nearest whole
// value, 0 for a volume below 0 and 100 above 1 (the knob goes no further).
int knobValueFor(double volume);
double volumeFor(int knobValue);

} // namespace tovmere
