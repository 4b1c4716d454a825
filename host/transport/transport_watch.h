#pragma once

#include <string_view>

namespace tovmere {

// transport_watch.js, carried inside the program: the host script that
// reports the page's transport and presses its buttons for the host.
std::string_view transportWatchScript();

} // namespace tovmere
