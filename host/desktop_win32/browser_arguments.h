#pragma once

#include <string>
#include <string_view>

namespace tovmere {

// The web runtime's feature switch that lets it take the keyboard's media
// keys for its own media session; switched off, the keys reach the
// program's own media controls.
inline constexpr std::string_view hardwareMediaKeyHandling = "HardwareMediaKeyHandling";

// Additional browser arguments (a command-line tail of "--switch=value"
// tokens, as the user may have set them) that also disable this feature.
// Everything given is kept. Since the browser reads only the last
// --disable-features switch, the feature joins that one; without one, a
// switch of its own is added at the end. Arguments that disable it already
// come back unchanged.
std::string withDisabledFeature(std::string_view arguments, std::string_view feature);

} // namespace tovmere
