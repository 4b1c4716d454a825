#pragma once

#include <gtk/gtk.h>

namespace tovmere {

// Asks the desktop not to suspend the computer, through GTK's application
// inhibit: GNOME's session manager where it runs, else the desktop portal.
// Only suspend: the screen may still lock and go dark.
class SuspendInhibitor {
public:
  explicit SuspendInhibitor(GtkApplication *application) : application_(application) {}
  ~SuspendInhibitor() { hold(false, nullptr); }
  SuspendInhibitor(const SuspendInhibitor &) = delete;
  SuspendInhibitor &operator=(const SuspendInhibitor &) = delete;

  // Holds the request (made for the window, if any) or releases it; asks the
  // desktop only when that changes.
  void hold(bool wanted, GtkWindow *window);

private:
  GtkApplication *application_;
  guint cookie_ = 0;
  bool held_ = false;
};

} // namespace tovmere
