#include "message_filter.h"

#include "diagnostic.h"

namespace tovmere {

void acceptFromLessPrivileged(HWND window, UINT message) {
  // A message that could not be registered is 0, WM_NULL: nothing to allow.
  if (window && message != WM_NULL &&
      !ChangeWindowMessageFilterEx(window, message, MSGFLT_ALLOW, nullptr))
    diagnoseSystemError("a program run as administrator may not hear the taskbar or a later start");
}

} // namespace tovmere
