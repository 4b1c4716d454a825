#pragma once

#include <gtk/gtk.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace tovmere {

// Asks the desktop not to suspend the computer, through the first of its
// services that takes the request: GNOME's session manager, Xfce's (which
// has no Inhibit before 4.20), the power management service of Xfce's power
// manager and KDE, and the desktop portal. Only suspend: the screen may
// still lock and go dark.
//
// Every call is asynchronous, so that a service that hangs never holds up
// the window; one that does not answer within a few seconds counts as
// absent, and the next is asked. Its call still waits for the answer, with
// no time limit of D-Bus's: GDBus drops an answer that comes after the
// call's timeout, while the service has done what was asked, and the
// program would never learn the cookie to give it back. Whatever a service
// grants that the program no longer wants, because it was answered late,
// after another service took the request, or after the session paused, is
// given back at once. The portal's request carries a token of the
// program's, so that its object is known before the answer and is closed
// even while the answer is still on its way. GTK's own inhibit would wait
// for a service without end, and stops at a session manager that refuses.
class SuspendInhibitor {
public:
  // How long a service may take to answer before the next one is asked.
  static constexpr unsigned answerWithinMs = 5000;

  // bus: the session bus, or null for none (nothing is asked then).
  // applicationId and name: who asks, as the services show it.
  SuspendInhibitor(GDBusConnection *bus, std::string applicationId, std::string name);
  ~SuspendInhibitor();
  SuspendInhibitor(const SuspendInhibitor &) = delete;
  SuspendInhibitor &operator=(const SuspendInhibitor &) = delete;

  // Holds the request (made for the window, if any) or releases it; asks the
  // desktop only when that changes.
  void hold(bool wanted, GtkWindow *window);

private:
  struct Call; // an Inhibit on its way
  // What a service granted, and how it is given back: a cookie, or the
  // portal's request object.
  struct Grant {
    size_t service;
    std::uint32_t cookie;
    std::string handle;
  };

  // Asks the first service, from `from` on, that is not still answering a
  // call of before.
  void ask(size_t from);
  void answered(Call *call, std::optional<Grant> grant);
  void giveBack(const Grant &grant);
  static void onAnswer(GObject *bus, GAsyncResult *result, gpointer data);
  static gboolean onLimit(gpointer data);

  GDBusConnection *bus_;
  std::string applicationId_;
  std::string name_;
  std::uint32_t windowId_ = 0; // the X window's id; 0 elsewhere
  bool wanted_ = false;
  Call *asking_ = nullptr;    // the call awaited, within its time
  std::vector<Call *> calls_; // every call on its way, in time or late
  std::optional<Grant> held_;
  unsigned requests_ = 0; // the portal requests made, for their tokens
  // Cancelled with the inhibitor: answers that come after it are dropped.
  GCancellable *answers_ = g_cancellable_new();
};

} // namespace tovmere
