#pragma once

#include <string_view>

namespace tovmere {

// One line on stderr, "tovmere: what: <the system's last error>"; the user
// never sees it otherwise.
void diagnoseSystemError(std::string_view what);

} // namespace tovmere
