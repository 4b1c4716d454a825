#include "screen_saver_watch.h"

#include "portal_handle.h"

#include <string>

namespace tovmere {

constexpr char monitorToken[] = "tovmere_monitor";

// The screensavers have the same two members, each under its own name:
// GetActive, and the signal ActiveChanged(b). KDE serves the freedesktop one
// at /ScreenSaver as well, so the signal is heard on any path. The portal's
// monitor reports in StateChanged(o session, a{sv} state), whose
// "screensaver-active" is the answer; it sends the state once when the
// monitor is made, and on every change.
struct ScreenSaverWatch::Source {
  enum class Kind { screenSaver, portal };

  ScreenSaverWatch *watch;
  Kind kind;
  const char *name;
  const char *path;
  const char *interface;
  guint nameWatch = 0;
  guint signal = 0;
  GCancellable *calls = nullptr; // the calls to the service now on the bus
  bool active = false;

  Source(ScreenSaverWatch *owner, Kind sourceKind, const char *busName, const char *objectPath,
         const char *interfaceName)
      : watch(owner), kind(sourceKind), name(busName), path(objectPath), interface(interfaceName) {
    nameWatch = g_bus_watch_name_on_connection(watch->bus_, name, G_BUS_NAME_WATCHER_FLAGS_NONE,
                                               onAppeared, onVanished, this, nullptr);
  }

  ~Source() {
    g_bus_unwatch_name(nameWatch);
    // The portal keeps a monitor, a session of its own, until it is closed.
    if (kind == Kind::portal && calls) {
      const char *unique = g_dbus_connection_get_unique_name(watch->bus_);
      const std::string session = portalHandle(unique ? unique : "", "session", monitorToken);
      if (!session.empty())
        g_dbus_connection_call(watch->bus_, name, session.c_str(), "org.freedesktop.portal.Session",
                               "Close", nullptr, nullptr, G_DBUS_CALL_FLAGS_NO_AUTO_START, -1,
                               nullptr, nullptr, nullptr);
    }
    forget();
  }

  // The service left, or the watch ends: whatever it said no longer holds.
  void forget() {
    if (signal)
      g_dbus_connection_signal_unsubscribe(watch->bus_, signal);
    signal = 0;
    if (calls) {
      g_cancellable_cancel(calls);
      g_object_unref(calls);
    }
    calls = nullptr;
  }

  void set(bool value) {
    if (active == value)
      return;
    active = value;
    watch->sourceChanged();
  }

  // Subscribed before the first question, so that no change falls between.
  void appeared() {
    forget();
    calls = g_cancellable_new();
    if (kind == Kind::screenSaver) {
      signal = g_dbus_connection_signal_subscribe(watch->bus_, name, interface, "ActiveChanged",
                                                  nullptr, nullptr, G_DBUS_SIGNAL_FLAGS_NONE,
                                                  onActiveChanged, this, nullptr);
      g_dbus_connection_call(watch->bus_, name, path, interface, "GetActive", nullptr,
                             G_VARIANT_TYPE("(b)"), G_DBUS_CALL_FLAGS_NO_AUTO_START, -1, calls,
                             onGetActiveAnswered, this);
      return;
    }
    signal = g_dbus_connection_signal_subscribe(watch->bus_, name, interface, "StateChanged", path,
                                                nullptr, G_DBUS_SIGNAL_FLAGS_NONE, onStateChanged,
                                                this, nullptr);
    GVariantBuilder options;
    g_variant_builder_init(&options, G_VARIANT_TYPE_VARDICT);
    g_variant_builder_add(&options, "{sv}", "handle_token", g_variant_new_string(monitorToken));
    g_variant_builder_add(&options, "{sv}", "session_handle_token",
                          g_variant_new_string(monitorToken));
    g_dbus_connection_call(watch->bus_, name, path, interface, "CreateMonitor",
                           g_variant_new("(sa{sv})", "", &options), G_VARIANT_TYPE("(o)"),
                           G_DBUS_CALL_FLAGS_NO_AUTO_START, -1, calls, onMonitorCreated, this);
  }

  static void onAppeared(GDBusConnection *, const gchar *, const gchar *, gpointer data) {
    static_cast<Source *>(data)->appeared();
  }

  static void onVanished(GDBusConnection *, const gchar *, gpointer data) {
    auto *source = static_cast<Source *>(data);
    source->forget();
    source->set(false);
  }

  // An answer for a watch that ended, or for a service that left since,
  // is dropped; a failed one leaves the state as it was.
  static GVariant *answer(GObject *bus, GAsyncResult *result) {
    GError *error = nullptr;
    GVariant *reply = g_dbus_connection_call_finish(G_DBUS_CONNECTION(bus), result, &error);
    if (error)
      g_error_free(error);
    return reply;
  }

  static void onGetActiveAnswered(GObject *bus, GAsyncResult *result, gpointer data) {
    GVariant *reply = answer(bus, result);
    if (!reply)
      return;
    gboolean value = FALSE;
    g_variant_get(reply, "(b)", &value);
    g_variant_unref(reply);
    static_cast<Source *>(data)->set(value);
  }

  static void onMonitorCreated(GObject *bus, GAsyncResult *result, gpointer) {
    if (GVariant *reply = answer(bus, result))
      g_variant_unref(reply);
  }

  static void onActiveChanged(GDBusConnection *, const gchar *, const gchar *, const gchar *,
                              const gchar *, GVariant *parameters, gpointer data) {
    if (!g_variant_is_of_type(parameters, G_VARIANT_TYPE("(b)")))
      return;
    gboolean value = FALSE;
    g_variant_get(parameters, "(b)", &value);
    static_cast<Source *>(data)->set(value);
  }

  // The portal also asks, in the state "query end" (2) of a session about to
  // end, for an answer within a second (3 is "ending", too late to answer);
  // the program has nothing to hold it.
  static void onStateChanged(GDBusConnection *, const gchar *, const gchar *, const gchar *,
                             const gchar *, GVariant *parameters, gpointer data) {
    auto *source = static_cast<Source *>(data);
    if (!g_variant_is_of_type(parameters, G_VARIANT_TYPE("(oa{sv})")))
      return;
    const gchar *session = nullptr;
    GVariant *state = nullptr;
    g_variant_get(parameters, "(&o@a{sv})", &session, &state);
    gboolean active = FALSE;
    guint32 sessionState = 0;
    g_variant_lookup(state, "screensaver-active", "b", &active);
    g_variant_lookup(state, "session-state", "u", &sessionState);
    if (sessionState == 2)
      g_dbus_connection_call(source->watch->bus_, source->name, source->path, source->interface,
                             "QueryEndResponse", g_variant_new("(o)", session), nullptr,
                             G_DBUS_CALL_FLAGS_NO_AUTO_START, -1, source->calls, nullptr, nullptr);
    g_variant_unref(state);
    source->set(active);
  }
};

ScreenSaverWatch::ScreenSaverWatch(GDBusConnection *bus, std::function<void(bool)> changed)
    : bus_(bus), changed_(std::move(changed)) {
  using Kind = Source::Kind;
  sources_[0] = new Source(this, Kind::screenSaver, "org.gnome.ScreenSaver",
                           "/org/gnome/ScreenSaver", "org.gnome.ScreenSaver");
  sources_[1] = new Source(this, Kind::screenSaver, "org.freedesktop.ScreenSaver",
                           "/org/freedesktop/ScreenSaver", "org.freedesktop.ScreenSaver");
  sources_[2] = new Source(this, Kind::screenSaver, "org.xfce.ScreenSaver", "/org/xfce/ScreenSaver",
                           "org.xfce.ScreenSaver");
  sources_[3] = new Source(this, Kind::screenSaver, "org.mate.ScreenSaver", "/org/mate/ScreenSaver",
                           "org.mate.ScreenSaver");
  sources_[4] = new Source(this, Kind::screenSaver, "org.cinnamon.ScreenSaver",
                           "/org/cinnamon/ScreenSaver", "org.cinnamon.ScreenSaver");
  sources_[5] = new Source(this, Kind::portal, "org.freedesktop.portal.Desktop",
                           "/org/freedesktop/portal/desktop", "org.freedesktop.portal.Inhibit");
  shellWatch_ =
      g_bus_watch_name_on_connection(bus_, "org.gnome.Shell", G_BUS_NAME_WATCHER_FLAGS_NONE,
                                     onShellAppeared, nullptr, this, nullptr);
}

ScreenSaverWatch::~ScreenSaverWatch() {
  g_bus_unwatch_name(shellWatch_);
  for (Source *source : sources_)
    delete source;
}

// GNOME's screensaver is a service the bus starts on demand, which passes on
// GNOME Shell's screen shield; until somebody asks for it, it is not on the
// bus. The Shell being there, the bus is asked to start it; elsewhere it
// would only proxy a shield that does not exist, and stay.
void ScreenSaverWatch::onShellAppeared(GDBusConnection *bus, const gchar *, const gchar *,
                                       gpointer) {
  g_dbus_connection_call(bus, "org.freedesktop.DBus", "/org/freedesktop/DBus",
                         "org.freedesktop.DBus", "StartServiceByName",
                         g_variant_new("(su)", "org.gnome.ScreenSaver", 0u), G_VARIANT_TYPE("(u)"),
                         G_DBUS_CALL_FLAGS_NONE, -1, nullptr, nullptr, nullptr);
}

void ScreenSaverWatch::sourceChanged() {
  bool on = false;
  for (const Source *source : sources_)
    on = on || (source && source->active);
  if (on == reported_)
    return;
  reported_ = on;
  changed_(on);
}

} // namespace tovmere
