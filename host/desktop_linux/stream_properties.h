#pragma once

#include <string>
#include <string_view>

namespace tovmere {

// How the sound settings of a desktop (GNOME Settings, KDE, pavucontrol) show
// the program's sound. WebKit's web process plays it through GStreamer's
// pulsesink, whose stream takes its application.name from the program's GLib
// application name (which WebKit hands to its web processes), over whatever
// the client says. The icon and the application id come from libpulse's
// PULSE_PROP, read in the environment the web processes inherit.

// PULSE_PROP's value: the icon name and the application id, both the
// application id, followed by the user's own properties, if any, which then
// win (libpulse takes the last value of a key).
std::string pulseProperties(std::string_view applicationId, std::string_view usersOwn);

} // namespace tovmere
