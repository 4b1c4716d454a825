// The program in a Linux desktop session. It registers its application id
// on the session bus (a GtkApplication), so that a second start only brings
// the first one's window forward; it is a media player in the desktop's
// media controls, following the page's transport; and it asks the desktop
// not to suspend the computer while the transport plays. While the
// desktop's screensaver is on, the view is told that nobody sees it.
#include "bus_flush.h"
#include "desktop.h"
#include "media_player.h"
#include "program_application.h"
#include "screen_saver_watch.h"
#include "stream_properties.h"
#include "suspend_inhibitor.h"
#include "transport/page_transport.h"
#include "transport/volume_knob.h"
#include "web_process_bus.h"
#include "webview/gtk/private_folder.h"

#ifdef GDK_WINDOWING_X11
#include <gdk/gdkx.h>
#endif

#include <gtk/gtk.h>

#include <chrono>
#include <cstdio>
#include <optional>
#include <string>

namespace tovmere {
namespace {

void diagnostic(const std::string &line) { std::fprintf(stderr, "tovmere: %s\n", line.c_str()); }

// WebKit's web processes publish a media player of their own for a page that
// plays sound. It bears neither the program's name nor its desktop entry (so
// a desktop shows no name or icon for it), it calls a playing page stopped,
// and its commands never reach the page's transport: the program's own
// player speaks for the page instead. So the session bus address that the
// web processes inherit leads to a bus of the program's own where nobody
// listens (web_process_bus.h); it is set once the program itself is on the
// bus, before the first web process starts. Where that bus cannot be made
// (no private runtime folder, or no socket), the address leads nowhere, and
// a web process notes once per sound session on stderr that it found no
// bus. The sockets of earlier runs that ended without removing theirs go
// first.
std::unique_ptr<WebProcessBus> keepWebProcessesOffTheSessionBus() {
  std::unique_ptr<WebProcessBus> bus;
  if (const std::optional<std::string> &folder = privateRuntimeFolder()) {
    removeStaleSockets(*folder);
    bus = WebProcessBus::start(*folder);
  }
  g_setenv("DBUS_SESSION_BUS_ADDRESS", bus ? bus->address().c_str() : "unix:path=/dev/null", TRUE);
  return bus;
}

// The desktop's sound settings show the web process's stream under the
// program's name and icon (stream_properties.h). Set before the first web
// process starts, which inherits them.
void nameTheSoundStream(const WindowSettings &settings) {
  g_set_application_name(settings.title.c_str());
  if (!g_application_id_is_valid(settings.applicationId.c_str()))
    return;
  const char *usersOwn = g_getenv("PULSE_PROP");
  g_setenv("PULSE_PROP", pulseProperties(settings.applicationId, usersOwn ? usersOwn : "").c_str(),
           TRUE);
}

GDBusConnection *busOf(GtkApplication *application) {
  return application ? g_application_get_dbus_connection(G_APPLICATION(application)) : nullptr;
}

// The installed icon at 256 pixels, as the desktop's icon theme finds it
// under the application id, for the media controls' picture; empty when
// the program is not installed.
std::string installedIconAddress(const std::string &applicationId) {
  std::string address;
  GtkIconInfo *icon = gtk_icon_theme_lookup_icon(
      gtk_icon_theme_get_default(), applicationId.c_str(), 256, GTK_ICON_LOOKUP_NO_SVG);
  if (!icon)
    return address;
  const char *file = gtk_icon_info_get_filename(icon);
  if (file && gtk_icon_info_get_base_size(icon) == 256) {
    if (char *uri = g_filename_to_uri(file, nullptr, nullptr)) {
      address = uri;
      g_free(uri);
    }
  }
  g_object_unref(icon);
  return address;
}

// Brings a window forward. On X11 the request carries the X server's time
// of now: the program has no input event of its own to stamp it with, and a
// window manager that prevents focus stealing (xfwm4, KWin) refuses a
// request older than the user's last input elsewhere, while this one comes
// from the user's own click in the desktop's controls or launcher.
void bringForward(GtkWindow *window) {
#ifdef GDK_WINDOWING_X11
  GdkWindow *shown = gtk_widget_get_window(GTK_WIDGET(window));
  if (shown && GDK_IS_X11_WINDOW(shown)) {
    gtk_window_present_with_time(window, gdk_x11_get_server_time(shown));
    return;
  }
#endif
  gtk_window_present(window);
}

class LinuxDesktopSession final : public DesktopSession, private WebViewObserver {
public:
  // The application is null when the program could not register it.
  LinuxDesktopSession(GtkApplication *application, const WindowSettings &settings,
                      std::unique_ptr<WebProcessBus> webProcessBus)
      : application_(application), name_(settings.title), applicationId_(settings.applicationId),
        webProcessBus_(std::move(webProcessBus)),
        inhibitor_(busOf(application), settings.applicationId, settings.title) {
    if (application_)
      g_signal_connect(application_, "activate", G_CALLBACK(onActivate), this);
  }

  // The view may be gone by now, so nothing here reaches it. The
  // application stays registered until the process ends: GLib
  // unregisters one only inside g_application_run, which the program does
  // not use, so that the window keeps its own loop.
  ~LinuxDesktopSession() override {
    inhibitor_.hold(false, nullptr);
    screenSaver_.reset();
    player_.reset();
    if (window_)
      g_signal_handlers_disconnect_by_data(window_, this);
    if (!application_)
      return;
    g_signal_handlers_disconnect_by_data(application_, this);
    // The release must reach the desktop before the process ends.
    flushBus();
  }

  void attach(WebView &view) override {
    window_ = static_cast<GtkWindow *>(view.nativeWindow());
    view.setObserver(this);
    transport_.attach(view);
    if (window_)
      g_signal_connect(window_, "destroy", G_CALLBACK(onWindowDestroyed), this);
    if (application_)
      followScreenSaver(view);
  }

private:
  void pageRestarting() override {
    transport_.pageRestarting();
    update();
  }

  // Nothing plays any more, and the program is about to say so and end: the
  // desktop hears it before the message, which may stay open for long, and
  // the media controls no longer offer a player that cannot play.
  void pageLost() override {
    transport_.pageEnded();
    update();
    player_.reset();
    webProcessBus_.reset(); // no web process comes any more
    lost_ = true;
    flushBus();
  }

  void messageReceived(std::string_view message) override {
    if (!transport_.hear(message))
      return;
    if (!player_ && !lost_)
      publishPlayer();
    update();
  }

  // The view rests while the screensaver covers the screen; the sound plays on.
  void followScreenSaver(WebView &view) {
    GDBusConnection *bus = busOf(application_);
    if (!bus)
      return;
    screenSaver_ = std::make_unique<ScreenSaverWatch>(bus, [&view](bool on) {
      view.setScreenState(ScreenState{on, DisplayPower::on});
    });
  }

  // Once the page first reports, and so can take commands.
  void publishPlayer() {
    GDBusConnection *bus = busOf(application_);
    if (!bus)
      return;
    MediaPlayer::Requests requests{
        [this](MediaCommand command) { transport_.press(command); }, [this] { present(); },
        [this] { close(); },
        [this](double volume) { transport_.turnVolume(knobValueFor(volume)); }};
    player_ = std::make_unique<MediaPlayer>(
        bus, MediaPlayer::Identity{name_, applicationId_, installedIconAddress(applicationId_)},
        std::move(requests));
  }

  // Every change of the transport reaches the media controls and the
  // inhibit at once.
  void update() {
    const PlaybackStatus status = transport_.status();
    if (player_) {
      player_->show(status, transport_.mixName());
      player_->offerSteps(transport_.mixAfter(Step::Next).has_value());
      if (const std::optional<int> volume = transport_.volume())
        player_->showVolume(volumeFor(*volume));
    }
    inhibitor_.hold(status == PlaybackStatus::Playing, window_);
  }

  // The window; once it is gone, whatever of the program's is left on
  // screen, such as the message that the view is lost.
  void present() {
    if (window_) {
      bringForward(window_);
      return;
    }
    if (!application_)
      return;
    if (GList *windows = gtk_application_get_windows(application_))
      bringForward(GTK_WINDOW(windows->data));
  }

  void flushBus() {
    if (GDBusConnection *bus = busOf(application_))
      flushWithin(bus, std::chrono::seconds(2));
  }

  // As the window's close box does.
  void close() {
    if (window_)
      gtk_window_close(window_);
  }

  // A second start of the program, or the desktop launching it again.
  static void onActivate(GApplication *, gpointer session) {
    static_cast<LinuxDesktopSession *>(session)->present();
  }

  // The page went with its window: nothing plays, and nothing is left to
  // press or present.
  static void onWindowDestroyed(GtkWidget *, gpointer data) {
    auto *session = static_cast<LinuxDesktopSession *>(data);
    session->window_ = nullptr;
    session->screenSaver_.reset();
    session->transport_.detach();
    session->transport_.pageEnded();
    session->update();
  }

  GtkApplication *application_;
  std::string name_;
  std::string applicationId_;
  std::unique_ptr<WebProcessBus> webProcessBus_;
  GtkWindow *window_ = nullptr;
  PageTransport transport_;
  SuspendInhibitor inhibitor_;
  std::unique_ptr<MediaPlayer> player_;
  std::unique_ptr<ScreenSaverWatch> screenSaver_;
  bool lost_ = false; // the view is lost for good: no player any more
};

// The registered application, or null when the program runs without one:
// with no display (the window then says why) or no usable application id.
// Registering works without a session bus too; the program is then alone.
// The desktop's activation token goes to the running program when there is
// one, else to this program's first window.
GtkApplication *registerApplication(const std::string &applicationId) {
  const std::string token = takeActivationToken();
  if (!g_application_id_is_valid(applicationId.c_str()))
    return nullptr;
  // GTK names the window after the program (the Wayland app id), and
  // GtkApplication starts GTK itself, which needs a display.
  if (!g_get_prgname())
    g_set_prgname(applicationId.c_str());
  if (!gtk_init_check(nullptr, nullptr))
    return nullptr;
  GtkApplication *application = newProgramApplication(applicationId.c_str(), token);
  GError *error = nullptr;
  if (!g_application_register(G_APPLICATION(application), nullptr, &error)) {
    diagnostic(std::string("the program runs unregistered: ") + error->message);
    g_error_free(error);
    g_object_unref(application);
    return nullptr;
  }
  if (!g_application_get_is_remote(G_APPLICATION(application))) {
    giveActivationToken(token);
    // The window, and the message that may follow it, join the application
    // as they are made (webview.h's component and the alert look for it).
    g_application_set_default(G_APPLICATION(application));
  }
  return application;
}

} // namespace

std::unique_ptr<DesktopSession> DesktopSession::join(const WindowSettings &settings) {
  GtkApplication *application = registerApplication(settings.applicationId);
  if (application && g_application_get_is_remote(G_APPLICATION(application))) {
    // For a remote application, running it only activates the running
    // program, which presents its window; it returns once the request has
    // left, and unregisters.
    g_application_run(G_APPLICATION(application), 0, nullptr);
    g_object_unref(application);
    return nullptr;
  }
  std::unique_ptr<WebProcessBus> webProcessBus = keepWebProcessesOffTheSessionBus();
  nameTheSoundStream(settings);
  return std::make_unique<LinuxDesktopSession>(application, settings, std::move(webProcessBus));
}

} // namespace tovmere
