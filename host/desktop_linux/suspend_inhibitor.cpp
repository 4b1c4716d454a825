#include "suspend_inhibitor.h"

namespace tovmere {

void SuspendInhibitor::hold(bool wanted, GtkWindow *window) {
  if (!application_ || wanted == held_)
    return;
  held_ = wanted;
  if (wanted) {
    // 0 when no desktop service took the request; there is nothing to release then.
    cookie_ = gtk_application_inhibit(application_, window, GTK_APPLICATION_INHIBIT_SUSPEND,
                                      "Playing a sound session");
  } else if (cookie_) {
    gtk_application_uninhibit(application_, cookie_);
    cookie_ = 0;
  }
}

} // namespace tovmere
