#pragma once

#include <gio/gio.h>

#include <functional>

namespace tovmere {

// Follows the desktop's screensaver on the session bus, through whichever of
// its announcers is there: GNOME's org.gnome.ScreenSaver, the freedesktop
// org.freedesktop.ScreenSaver (KDE's), Xfce's org.xfce.ScreenSaver, MATE's
// org.mate.ScreenSaver, Cinnamon's org.cinnamon.ScreenSaver, and inside a
// sandbox the desktop portal's inhibit monitor (which follows GNOME's only).
// Each is read when it appears and followed while it stays; one that goes
// counts as off. GNOME's, a service started on demand, is started once GNOME
// Shell is on the bus. The screensaver is on while any of them says so. A
// bus without them says nothing, and a service that fails to answer is
// passed over quietly.
class ScreenSaverWatch {
public:
  // `changed` hears each change of the whole, on the main thread.
  ScreenSaverWatch(GDBusConnection *bus, std::function<void(bool on)> changed);
  ~ScreenSaverWatch();
  ScreenSaverWatch(const ScreenSaverWatch &) = delete;
  ScreenSaverWatch &operator=(const ScreenSaverWatch &) = delete;

  bool on() const { return reported_; }

  // One announcer on the bus: public for the bus's callbacks only.
  struct Source;

private:
  friend struct Source;
  void sourceChanged();
  static void onShellAppeared(GDBusConnection *bus, const gchar *, const gchar *, gpointer);

  GDBusConnection *bus_;
  std::function<void(bool)> changed_;
  Source *sources_[6] = {};
  guint shellWatch_ = 0;
  bool reported_ = false;
};

} // namespace tovmere
