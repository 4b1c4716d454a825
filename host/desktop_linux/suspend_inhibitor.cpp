/*
 * Holds at most one suspend request, found by walking the service table in order. hold records the
 * wish and starts at the first service; onAnswer then either notes which service took the request
 * or asks the next one, and release undoes it at the service noted. wanted_, asking_ and held_
 * carry the state between these steps: one call at most is on its way, and a change of mind during
 * it is settled when the answer comes.
 */
#include "suspend_inhibitor.h"

#include <utility>

#ifdef GDK_WINDOWING_X11
#include <gdk/gdkx.h>
#endif

namespace tovmere {
namespace {

enum class Form { SessionManager, PowerManagement, Portal };

struct InhibitService {
  const char *name;
  const char *path;
  const char *interface;
  Form form;
};

// In the order they are asked. The desktop's own services come before the
// portal, whose backend may itself need one of them (xdg-desktop-portal-gtk
// asks GNOME's session manager) and answers a request it cannot keep.
constexpr InhibitService services[] = {
    {"org.gnome.SessionManager", "/org/gnome/SessionManager", "org.gnome.SessionManager",
     Form::SessionManager},
    {"org.xfce.SessionManager", "/org/xfce/SessionManager", "org.xfce.Session.Manager",
     Form::SessionManager},
    {"org.freedesktop.PowerManagement", "/org/freedesktop/PowerManagement/Inhibit",
     "org.freedesktop.PowerManagement.Inhibit", Form::PowerManagement},
    {"org.freedesktop.portal.Desktop", "/org/freedesktop/portal/desktop",
     "org.freedesktop.portal.Inhibit", Form::Portal},
};
constexpr size_t serviceCount = sizeof services / sizeof services[0];

constexpr guint32 suspendFlag = 4; // the session manager's and the portal's "suspend"
constexpr char reason[] = "Playing a sound session";
// A service that has not answered by then counts as absent.
constexpr int answerWithinMs = 5000;

// The result is a floating variant, which g_dbus_connection_call takes over, so the caller frees
// nothing. Each form has its own signature, and a service rejects arguments of another one.
GVariant *inhibitArguments(Form form, const std::string &applicationId, const std::string &name,
                           std::uint32_t windowId) {
  switch (form) {
  case Form::SessionManager:
    return g_variant_new("(susu)", applicationId.c_str(), windowId, reason, suspendFlag);
  case Form::PowerManagement:
    return g_variant_new("(ss)", name.c_str(), reason);
  case Form::Portal:
    break;
  }
  GVariantBuilder options;
  g_variant_builder_init(&options, G_VARIANT_TYPE_VARDICT);
  g_variant_builder_add(&options, "{sv}", "reason", g_variant_new_string(reason));
  return g_variant_new("(sua{sv})", "", suspendFlag, &options);
}

} // namespace

SuspendInhibitor::SuspendInhibitor(GDBusConnection *bus, std::string applicationId,
                                   std::string name)
    : bus_(bus ? G_DBUS_CONNECTION(g_object_ref(bus)) : nullptr),
      applicationId_(std::move(applicationId)), name_(std::move(name)) {}

SuspendInhibitor::~SuspendInhibitor() {
  // A call still on its way ends in onAnswer with a cancelled error, even if its reply has already
  // arrived, and that path never touches this object.
  g_cancellable_cancel(answers_);
  g_object_unref(answers_);
  // The release is sent on bus_, so it has to come before the connection's reference is dropped.
  if (held_)
    release();
  if (bus_)
    g_object_unref(bus_);
}

void SuspendInhibitor::hold(bool wanted, GtkWindow *window) {
  if (!bus_ || wanted == wanted_)
    return;
  wanted_ = wanted;
#ifdef GDK_WINDOWING_X11
  GdkWindow *shown = window ? gtk_widget_get_window(GTK_WIDGET(window)) : nullptr;
  // A window not yet realized has no GdkWindow and gives 0. The id is stored even while a request
  // is on its way, so a later service in the same walk is asked with the new one.
  windowId_ = shown && GDK_IS_X11_WINDOW(shown) ? gdk_x11_window_get_xid(shown) : 0;
#else
  (void)window;
#endif
  // onAnswer compares the outcome with wanted_. For example, hold(true) then hold(false) before
  // the answer sends nothing here; if the service accepts, the request is released at once.
  if (asking_)
    return;
  if (wanted && !held_)
    request(0);
  else if (!wanted && held_)
    release();
}

void SuspendInhibitor::request(size_t service) {
  const InhibitService &to = services[service];
  asking_ = true;
  askedService_ = service;
  // The portal starts on demand; the others run with the session or not at all.
  const GDBusCallFlags flags =
      to.form == Form::Portal ? G_DBUS_CALL_FLAGS_NONE : G_DBUS_CALL_FLAGS_NO_AUTO_START;
  // No reply type is demanded, because the answer may be a number or an object path; onAnswer
  // tells them apart by type.
  g_dbus_connection_call(bus_, to.name, to.path, to.interface, "Inhibit",
                         inhibitArguments(to.form, applicationId_, name_, windowId_), nullptr,
                         flags, answerWithinMs, answers_, onAnswer, this);
}

void SuspendInhibitor::onAnswer(GObject *bus, GAsyncResult *result, gpointer data) {
  GError *error = nullptr;
  GVariant *answer = g_dbus_connection_call_finish(G_DBUS_CONNECTION(bus), result, &error);
  // This has to be tested before data is used, since after cancellation it may point to a
  // destroyed object.
  if (error && g_error_matches(error, G_IO_ERROR, G_IO_ERROR_CANCELLED)) {
    g_error_free(error);
    return; // the inhibitor is gone
  }
  auto *self = static_cast<SuspendInhibitor *>(data);
  self->asking_ = false;
  bool taken = false;
  if (answer && g_variant_is_of_type(answer, G_VARIANT_TYPE("(u)"))) {
    g_variant_get(answer, "(u)", &self->cookie_);
    // A zero cookie is treated like an error or a timeout: taken stays false and the next service
    // is asked.
    taken = self->cookie_ != 0; // GNOME's and Xfce's "no"
  } else if (answer && g_variant_is_of_type(answer, G_VARIANT_TYPE("(o)"))) {
    const char *handle = nullptr;
    g_variant_get(answer, "(&o)", &handle);
    // The path is borrowed from the answer, so it is copied before the answer is freed.
    self->handle_ = handle;
    taken = true;
  }
  if (answer)
    g_variant_unref(answer);
  if (error)
    g_error_free(error);

  if (taken) {
    self->held_ = true;
    self->heldBy_ = self->askedService_;
    if (!self->wanted_)
      self->release();
  } else if (self->wanted_ && self->askedService_ + 1 < serviceCount) {
    // With four services the indices run from 0 to 3. When 3 declines too, the walk ends with
    // nothing held but wanted_ still true, so a new walk starts only after hold(false) and then
    // hold(true).
    self->request(self->askedService_ + 1);
  }
}

// Nothing waits for the answer; the desktop session flushes the bus before
// the program ends.
void SuspendInhibitor::release() {
  const InhibitService &service = services[heldBy_];
  // Cleared without waiting for the reply, so a following hold(true) may ask again right away.
  held_ = false;
  if (service.form == Form::Portal)
    g_dbus_connection_call(bus_, service.name, handle_.c_str(), "org.freedesktop.portal.Request",
                           "Close", nullptr, nullptr, G_DBUS_CALL_FLAGS_NO_AUTO_START, -1, nullptr,
                           nullptr, nullptr);
  else
    g_dbus_connection_call(bus_, service.name, service.path, service.interface,
                           service.form == Form::PowerManagement ? "UnInhibit" : "Uninhibit",
                           g_variant_new("(u)", cookie_), nullptr, G_DBUS_CALL_FLAGS_NO_AUTO_START,
                           -1, nullptr, nullptr, nullptr);
  cookie_ = 0;
  handle_.clear();
}

} // namespace tovmere
