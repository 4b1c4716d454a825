#pragma once

namespace tovmere {

// One line on stderr, "tovmere: what: <the system's last error>"; the user
// never sees it otherwise.
void diagnoseSystemError(const char *what);

} // namespace tovmere
