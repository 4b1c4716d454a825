#include "suspend_inhibitor.h"

#include "portal_handle.h"

#include <algorithm>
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

GVariant *inhibitArguments(Form form, const std::string &applicationId, const std::string &name,
                           std::uint32_t windowId, const std::string &token) {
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
  g_variant_builder_add(&options, "{sv}", "handle_token", g_variant_new_string(token.c_str()));
  g_variant_builder_add(&options, "{sv}", "reason", g_variant_new_string(reason));
  return g_variant_new("(sua{sv})", "", suspendFlag, &options);
}

void closeRequest(GDBusConnection *bus, const std::string &handle) {
  g_dbus_connection_call(bus, "org.freedesktop.portal.Desktop", handle.c_str(),
                         "org.freedesktop.portal.Request", "Close", nullptr, nullptr,
                         G_DBUS_CALL_FLAGS_NO_AUTO_START, -1, nullptr, nullptr, nullptr);
}

} // namespace

struct SuspendInhibitor::Call {
  SuspendInhibitor *inhibitor;
  size_t service;
  std::string handle;  // the portal's request object, known before the answer
  guint limit = 0;     // the timer of its time to answer, until then
  bool closed = false; // its request was closed while it was on its way
};

SuspendInhibitor::SuspendInhibitor(GDBusConnection *bus, std::string applicationId,
                                   std::string name)
    : bus_(bus ? G_DBUS_CONNECTION(g_object_ref(bus)) : nullptr),
      applicationId_(std::move(applicationId)), name_(std::move(name)) {}

// Answers on their way are dropped with it, as the program ends: the
// services forget the requests of a program that leaves the bus.
SuspendInhibitor::~SuspendInhibitor() {
  for (Call *call : calls_) {
    if (call->limit)
      g_source_remove(call->limit);
    if (!call->handle.empty() && !call->closed)
      closeRequest(bus_, call->handle);
  }
  g_cancellable_cancel(answers_);
  g_object_unref(answers_);
  if (held_)
    giveBack(*held_);
  if (bus_)
    g_object_unref(bus_);
}

void SuspendInhibitor::hold(bool wanted, GtkWindow *window) {
  if (!bus_ || wanted == wanted_)
    return;
  wanted_ = wanted;
#ifdef GDK_WINDOWING_X11
  GdkWindow *shown = window ? gtk_widget_get_window(GTK_WIDGET(window)) : nullptr;
  windowId_ = shown && GDK_IS_X11_WINDOW(shown) ? gdk_x11_window_get_xid(shown) : 0;
#else
  (void)window;
#endif
  if (wanted) {
    if (!held_ && !asking_)
      ask(0);
    return;
  }
  if (held_)
    giveBack(*held_);
  held_.reset();
  for (Call *call : calls_)
    if (!call->handle.empty() && !call->closed) {
      closeRequest(bus_, call->handle);
      call->closed = true;
    }
}

void SuspendInhibitor::ask(size_t from) {
  size_t service = from;
  const auto answering = [this](size_t service) {
    for (const Call *call : calls_)
      if (call->service == service)
        return true;
    return false;
  };
  while (service < serviceCount && answering(service))
    ++service;
  if (service == serviceCount)
    return;
  const InhibitService &to = services[service];
  auto *call = new Call{this, service};
  std::string token;
  if (to.form == Form::Portal) {
    token = "tovmere_inhibit" + std::to_string(++requests_);
    const char *unique = g_dbus_connection_get_unique_name(bus_);
    call->handle = portalHandle(unique ? unique : "", "request", token);
  }
  calls_.push_back(call);
  asking_ = call;
  // The portal starts on demand; the others run with the session or not at all.
  const GDBusCallFlags flags =
      to.form == Form::Portal ? G_DBUS_CALL_FLAGS_NONE : G_DBUS_CALL_FLAGS_NO_AUTO_START;
  g_dbus_connection_call(bus_, to.name, to.path, to.interface, "Inhibit",
                         inhibitArguments(to.form, applicationId_, name_, windowId_, token),
                         nullptr, flags, G_MAXINT, answers_, onAnswer, call);
  call->limit = g_timeout_add(answerWithinMs, onLimit, call);
}

gboolean SuspendInhibitor::onLimit(gpointer data) {
  auto *call = static_cast<Call *>(data);
  call->limit = 0;
  SuspendInhibitor *self = call->inhibitor;
  if (self->asking_ == call) {
    self->asking_ = nullptr;
    if (self->wanted_ && !self->held_)
      self->ask(call->service + 1);
  }
  return G_SOURCE_REMOVE;
}

void SuspendInhibitor::onAnswer(GObject *bus, GAsyncResult *result, gpointer data) {
  auto *call = static_cast<Call *>(data);
  GError *error = nullptr;
  GVariant *answer = g_dbus_connection_call_finish(G_DBUS_CONNECTION(bus), result, &error);
  if (error && g_error_matches(error, G_IO_ERROR, G_IO_ERROR_CANCELLED)) {
    g_error_free(error);
    delete call; // the inhibitor is gone
    return;
  }
  std::optional<Grant> grant;
  if (answer && g_variant_is_of_type(answer, G_VARIANT_TYPE("(u)"))) {
    std::uint32_t cookie = 0;
    g_variant_get(answer, "(u)", &cookie);
    if (cookie != 0) // GNOME's and Xfce's "no"
      grant = Grant{call->service, cookie, {}};
  } else if (answer && g_variant_is_of_type(answer, G_VARIANT_TYPE("(o)"))) {
    const char *handle = nullptr;
    g_variant_get(answer, "(&o)", &handle);
    grant = Grant{call->service, 0, handle};
  }
  if (answer)
    g_variant_unref(answer);
  if (error)
    g_error_free(error);
  call->inhibitor->answered(call, std::move(grant));
}

void SuspendInhibitor::answered(Call *call, std::optional<Grant> grant) {
  if (call->limit)
    g_source_remove(call->limit);
  calls_.erase(std::find(calls_.begin(), calls_.end(), call));
  const bool awaited = asking_ == call;
  if (awaited)
    asking_ = nullptr;
  const size_t service = call->service;
  const bool closed = call->closed;
  delete call;

  if (grant && wanted_ && !held_ && !closed) {
    held_ = std::move(grant);
    return;
  }
  if (grant)
    giveBack(*grant);
  if (!wanted_ || held_ || asking_)
    return;
  // A request closed on its way may have been closed before the portal had
  // made it, or after: it is asked for again. A service that refused in
  // time passes the request on.
  if (grant && closed)
    ask(0);
  else if (awaited)
    ask(service + 1);
}

// Nothing waits for the answer; the desktop session flushes the bus before
// the program ends.
void SuspendInhibitor::giveBack(const Grant &grant) {
  const InhibitService &service = services[grant.service];
  if (service.form == Form::Portal)
    closeRequest(bus_, grant.handle);
  else
    g_dbus_connection_call(bus_, service.name, service.path, service.interface,
                           service.form == Form::PowerManagement ? "UnInhibit" : "Uninhibit",
                           g_variant_new("(u)", grant.cookie), nullptr,
                           G_DBUS_CALL_FLAGS_NO_AUTO_START, -1, nullptr, nullptr, nullptr);
}

} // namespace tovmere
