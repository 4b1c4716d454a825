#pragma once

#include <string>
#include <string_view>

namespace tovmere {

// The object the desktop portal makes for a call that carries a token of
// the caller's ("handle_token", "session_handle_token"), known before the
// portal answers: /org/freedesktop/portal/desktop/<kind>/<sender>/<token>,
// the sender being the caller's unique name without its ':' and with '_'
// for each '.' (the portal's documentation of org.freedesktop.portal.Request
// and org.freedesktop.portal.Session, since xdg-desktop-portal 0.9). kind:
// "request" or "session". Empty when `uniqueName` is not a unique name.
std::string portalHandle(std::string_view uniqueName, std::string_view kind,
                         std::string_view token);

} // namespace tovmere
