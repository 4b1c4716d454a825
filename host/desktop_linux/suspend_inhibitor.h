#pragma once

#include <gtk/gtk.h>

#include <cstdint>
#include <string>

namespace tovmere {

// Asks the desktop not to suspend the computer, through the first of its
// services that takes the request: GNOME's session manager, Xfce's (which
// has no Inhibit before 4.20), the power management service of Xfce's power
// manager and KDE, and the desktop portal. Only suspend: the screen may
// still lock and go dark.
//
// Every call is asynchronous, so that a service that hangs never holds up
// the window; one that does not answer within a few seconds counts as
// absent. GTK's own inhibit would wait for it without end, and stops at a
// session manager that refuses.
class SuspendInhibitor {
public:
  // bus: the session bus, or null for none (nothing is asked then).
  // applicationId and name: who asks, as the services show it.
  SuspendInhibitor(GDBusConnection *bus, std::string applicationId, std::string name);
  ~SuspendInhibitor();
  SuspendInhibitor(const SuspendInhibitor &) = delete;
  SuspendInhibitor &operator=(const SuspendInhibitor &) = delete;

  // Holds the request (made for the window, if any) or releases it; asks the
  // desktop only when that changes. A release wanted while a request is on
  // its way follows its answer.
  void hold(bool wanted, GtkWindow *window);

private:
  void request(size_t service);
  void release();
  static void onAnswer(GObject *bus, GAsyncResult *result, gpointer data);

  GDBusConnection *bus_;
  std::string applicationId_;
  std::string name_;
  std::uint32_t windowId_ = 0; // the X window's id; 0 elsewhere
  bool wanted_ = false;
  bool asking_ = false;     // a request is on its way
  size_t askedService_ = 0; // of the request on its way
  bool held_ = false;
  size_t heldBy_ = 0;        // the service that holds the request
  std::uint32_t cookie_ = 0; // its release: a cookie, or the portal's request
  std::string handle_;
  // Cancelled with the inhibitor: answers that come after it are dropped.
  GCancellable *answers_ = g_cancellable_new();
};

} // namespace tovmere
