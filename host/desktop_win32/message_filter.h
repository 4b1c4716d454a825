#pragma once

#include <windows.h>

namespace tovmere {

// Lets the message reach the window from programs of lower privilege as
// well. Run as administrator, the window would otherwise never hear it from
// Explorer or from a later start without elevation: the system's user
// interface privilege isolation drops it.
void acceptFromLessPrivileged(HWND window, UINT message);

} // namespace tovmere
