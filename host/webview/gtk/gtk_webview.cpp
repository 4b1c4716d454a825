// The web view component on Linux: one GTK 3 top-level window whose only
// child is a WebKitGTK view.
//
// Sizes. GTK sizes a window's content; its frame belongs to the window
// manager, which draws it after the window is mapped, at a size the program
// cannot know beforehand. So the width and height of WindowSettings and of the
// minimum-size hint are applied to the content area, in GTK's application
// pixels (physical pixels at scale 1). Centring places the window in the
// primary monitor's work area (window_placement.h): first as if it had no
// frame, then, once the window manager has framed it, again with the frame's
// real extents, so that the title bar never starts above the screen or
// behind a panel. Without a window manager, as under Xvfb, content and
// window coincide and the work area is the whole monitor.
#include "gl_renderer.h"
#include "private_folder.h"
#include "view_rendering.h"
#include "webview/hang_watch.h"
#include "webview/restart_budget.h"
#include "webview/webview.h"
#include "window_icons.h"
#include "window_placement.h"

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

namespace tovmere {
namespace {

void diagnostic(const std::string &line) { std::fprintf(stderr, "tovmere: %s\n", line.c_str()); }

// The icon in every committed size, for the window manager to pick from.
GList *loadIconList() {
  GList *icons = nullptr;
  for (std::string_view png : windowIconPngs()) {
    GdkPixbufLoader *loader = gdk_pixbuf_loader_new_with_type("png", nullptr);
    GError *error = nullptr;
    if (loader &&
        gdk_pixbuf_loader_write(loader, reinterpret_cast<const guchar *>(png.data()), png.size(),
                                &error) &&
        gdk_pixbuf_loader_close(loader, &error)) {
      if (GdkPixbuf *icon = gdk_pixbuf_loader_get_pixbuf(loader))
        icons = g_list_append(icons, g_object_ref(icon));
    } else {
      diagnostic(std::string("an icon could not be read: ") +
                 (error ? error->message : "no loader"));
    }
    if (error)
      g_error_free(error);
    if (loader) {
      gdk_pixbuf_loader_close(loader, nullptr);
      g_object_unref(loader);
    }
  }
  return icons;
}

// The work area of the primary monitor, or of the first one when the display
// names no primary monitor (as on Wayland, where it is the whole monitor).
ScreenArea primaryWorkArea(GdkDisplay *display) {
  GdkRectangle area{0, 0, 0, 0};
  GdkMonitor *monitor = gdk_display_get_primary_monitor(display);
  if (!monitor && gdk_display_get_n_monitors(display) > 0)
    monitor = gdk_display_get_monitor(display, 0);
  if (monitor)
    gdk_monitor_get_workarea(monitor, &area);
  return {area.x, area.y, area.width, area.height};
}

// The program's GtkApplication, when it has one, takes the window before the
// window is realized: GTK tells the desktop of a window's application (its
// id and bus name on X11, the gtk-shell properties on Wayland) only then.
void joinTheApplication(GtkWindow *window) {
  GApplication *application = g_application_get_default();
  if (application && GTK_IS_APPLICATION(application))
    gtk_window_set_application(window, GTK_APPLICATION(application));
}

// Libraries below WebKit keep caches of their own in the user's cache folder:
// Mesa its compiled shaders, GStreamer (Web Audio) its plugin registry. They
// would be the program's only trace on disk, so they go to the program's
// private folder in the login session's runtime folder, which the system
// empties at logout (private_folder.h). Without one, the shader cache is
// off and the registry, which cannot be, goes to the program's own cache
// folder. The web processes inherit these settings; a user's own settings
// stand.
void keepLibraryCachesOutOfHome() {
  if (const std::optional<std::string> &folder = privateRuntimeFolder()) {
    g_setenv("MESA_SHADER_CACHE_DIR", (*folder + "/mesa").c_str(), FALSE);
    g_setenv("GST_REGISTRY_1_0", (*folder + "/gstreamer-registry.bin").c_str(), FALSE);
    return;
  }
  g_setenv("MESA_SHADER_CACHE_DISABLE", "true", FALSE);
  if (!g_getenv("GST_REGISTRY_1_0"))
    if (const std::optional<std::string> cache = privateCacheFolder())
      g_setenv("GST_REGISTRY_1_0", (*cache + "/gstreamer-registry.bin").c_str(), FALSE);
}

// How the view draws, by the rule of view_rendering.h. The OpenGL renderer
// is looked up only when the user's variables leave the choice open.
void chooseRendering(WebKitSettings *settings) {
  const bool userSetVariable =
      g_getenv("WEBKIT_DISABLE_COMPOSITING_MODE") || g_getenv("WEBKIT_FORCE_COMPOSITING_MODE");
  const std::optional<std::string> renderer = userSetVariable ? std::nullopt : displayGlRenderer();
  if (chooseViewRendering(userSetVariable, renderer) == ViewRendering::NoCompositing)
    webkit_settings_set_hardware_acceleration_policy(settings,
                                                     WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER);
}

// The page's darkest colour, the end of its background gradient: the window
// and the view show it until the page draws, so that nothing light flashes in
// a dark room. GTK's dark theme variant keeps its own parts (the select
// lists' popups) dark too.
constexpr GdkRGBA pageBackground{0x08 / 255.0, 0x17 / 255.0, 0x13 / 255.0, 1.0};
constexpr char windowStyle[] = "window { background-color: #081713; }";

void dressDark(GtkWidget *window, WebKitWebView *view) {
  g_object_set(gtk_settings_get_default(), "gtk-application-prefer-dark-theme", TRUE, nullptr);
  GtkCssProvider *style = gtk_css_provider_new();
  gtk_css_provider_load_from_data(style, windowStyle, -1, nullptr);
  gtk_style_context_add_provider(gtk_widget_get_style_context(window), GTK_STYLE_PROVIDER(style),
                                 GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
  g_object_unref(style);
  webkit_web_view_set_background_color(view, &pageBackground);
}

// The script world of host scripts, where the message handler "external"
// carries their messages; every document's host world starts with the way
// to it.
constexpr char hostWorld[] = "host";
constexpr char hostWorldStart[] =
    "window.external = { invoke: (text) => "
    "window.webkit.messageHandlers.external.postMessage(String(text)) };";

class GtkWebView final : public WebView {
public:
  GtkWebView(GtkWidget *window, WebKitWebView *view, bool debug, bool autoFocus)
      : window_(window), view_(view), debug_(debug), autoFocus_(autoFocus) {
    g_signal_connect(window_, "destroy", G_CALLBACK(onWindowDestroyed), this);
    g_signal_connect(window_, "configure-event", G_CALLBACK(onConfigured), this);
    g_signal_connect(window_, "notify::is-active", G_CALLBACK(onActiveChanged), this);
    g_signal_connect(view_, "context-menu", G_CALLBACK(onContextMenu), this);
    g_signal_connect(view_, "load-changed", G_CALLBACK(onLoadChanged), this);
    g_signal_connect(view_, "load-failed", G_CALLBACK(onLoadFailed), this);
    g_signal_connect(view_, "web-process-terminated", G_CALLBACK(onWebProcessTerminated), this);
    WebKitUserContentManager *content = webkit_web_view_get_user_content_manager(view_);
    g_signal_connect(content, "script-message-received::external", G_CALLBACK(onHostMessage), this);
    webkit_user_content_manager_register_script_message_handler_in_world(content, "external",
                                                                         hostWorld);
    addHostScript(hostWorldStart);
  }

  ~GtkWebView() override {
    stopWatching();
    g_cancellable_cancel(questions_);
    g_object_unref(questions_);
    if (window_) {
      g_signal_handlers_disconnect_by_data(webkit_web_view_get_user_content_manager(view_), this);
      g_signal_handlers_disconnect_by_data(view_, this);
      g_signal_handlers_disconnect_by_data(window_, this);
      gtk_widget_destroy(window_);
    }
  }

  // Loads an empty document and waits, keeping the window responsive, until
  // the web process has shown it: only then is the view known to work.
  // False when it could not be made.
  bool waitUntilReady() {
    webkit_web_view_load_uri(view_, "about:blank");
    while (state_ == State::Starting)
      g_main_context_iteration(nullptr, TRUE);
    return state_ != State::Failed;
  }

  void setSizeHint(int width, int height, SizeHint) override {
    if (!window_ || width <= 0 || height <= 0)
      return;
    GdkGeometry geometry{};
    geometry.min_width = width;
    geometry.min_height = height;
    gtk_window_set_geometry_hints(GTK_WINDOW(window_), nullptr, &geometry, GDK_HINT_MIN_SIZE);
  }

  void loadPage(std::string_view document) override {
    if (!view_)
      return;
    // Kept: a web process that fails is replaced by one showing it again.
    page_ = document;
    showPage();
  }

  void setObserver(WebViewObserver *observer) override { observer_ = observer; }

  void addHostScript(std::string_view script) override {
    if (!view_)
      return;
    const std::string text(script);
    WebKitUserScript *userScript = webkit_user_script_new_for_world(
        text.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
        WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, hostWorld, nullptr, nullptr);
    webkit_user_content_manager_add_script(webkit_web_view_get_user_content_manager(view_),
                                           userScript);
    webkit_user_script_unref(userScript);
  }

  void runHostScript(std::string_view script) override {
    if (view_)
      webkit_web_view_evaluate_javascript(view_, script.data(), static_cast<gssize>(script.size()),
                                          hostWorld, nullptr, nullptr, nullptr, nullptr);
  }

  // Centres the window in the work area, at the wanted size where it fits,
  // and keeps it there until the window manager's frame is known.
  void place(const ScreenArea &workArea, int width, int height) {
    workArea_ = workArea;
    wantedWidth_ = width;
    wantedHeight_ = height;
    const ScreenArea content = placeInWorkArea(workArea, width, height, {});
    gtk_window_set_default_size(GTK_WINDOW(window_), content.width, content.height);
    gtk_window_move(GTK_WINDOW(window_), content.x, content.y);
    placing_ = true;
  }

  void setScreenState(ScreenState screen) override {
    screen_ = screen;
    showWhetherSeen();
  }
  void *nativeWindow() override { return window_; }

  RunEnd run() override {
    if (window_ && state_ != State::Lost)
      gtk_main();
    return state_ == State::Lost ? RunEnd::viewLost : RunEnd::closed;
  }

  void destroy() override {
    if (window_)
      gtk_widget_destroy(window_);
  }

private:
  // WebKit follows the window itself (shown, minimised) and tells the page;
  // of the screen it hears through the view's mapping. A view unmapped in a
  // mapped window is hidden to WebKit as in a minimised window: the page's
  // visibilityState becomes "hidden", drawing stops, the sound plays on, and
  // the window keeps its size and focus. Mapped again, it draws at once.
  void showWhetherSeen() {
    if (!view_)
      return;
    ViewSurroundings surroundings;
    surroundings.screen = screen_;
    gtk_widget_set_child_visible(GTK_WIDGET(view_), isViewDrawn(surroundings));
  }

  // Lost: the web process kept failing after the view was ready, and the
  // view was given up.
  enum class State { Starting, Ready, Failed, Closed, Lost };

  void showPage() {
    // No base address: the document gets an opaque origin of its own, reaches
    // no file, and its <meta> content policy is enforced as for any page.
    webkit_web_view_load_html(view_, page_.c_str(), nullptr);
    hangWatch_.watch(HangWatch::Clock::now());
    scheduleCheck();
  }

  // The web process that hangs: hang_watch.h. Its checks come at a low
  // priority, after whatever the loop has to do, answers of the web process
  // included.
  void scheduleCheck() {
    if (checkSource_)
      g_source_remove(checkSource_);
    checkSource_ = 0;
    if (!hangWatch_.watching())
      return;
    const auto wait =
        std::chrono::ceil<std::chrono::milliseconds>(hangWatch_.due() - HangWatch::Clock::now());
    checkSource_ = g_timeout_add_full(G_PRIORITY_LOW,
                                      static_cast<guint>(std::max<std::int64_t>(wait.count(), 0)),
                                      onCheckDue, this, nullptr);
  }

  void stopWatching() {
    hangWatch_.stop();
    scheduleCheck();
  }

  static gboolean onCheckDue(gpointer data) {
    auto *self = static_cast<GtkWebView *>(data);
    self->checkSource_ = 0;
    switch (self->hangWatch_.check(HangWatch::Clock::now())) {
    case HangWatch::Verdict::ask:
      self->ask();
      break;
    case HangWatch::Verdict::hung:
      // WebKit ends the process (SIGKILL) and reports it as ended by the
      // program, at once: the path of a process that died.
      if (self->view_)
        webkit_web_view_terminate_web_process(self->view_);
      break;
    case HangWatch::Verdict::wait:
      break;
    }
    self->scheduleCheck();
    return G_SOURCE_REMOVE;
  }

  // A question the web process answers on its main thread, where the page's
  // scripts run, in the host world, which the page cannot reach.
  struct Question {
    GtkWebView *view;
    unsigned page;
  };

  void ask() {
    if (!view_)
      return;
    static constexpr char question[] = "0";
    webkit_web_view_evaluate_javascript(view_, question, -1, hostWorld, nullptr, questions_,
                                        onAnswer, new Question{this, hangWatch_.page()});
  }

  static void onAnswer(GObject *view, GAsyncResult *result, gpointer data) {
    const std::unique_ptr<Question> question(static_cast<Question *>(data));
    GError *error = nullptr;
    if (JSCValue *value =
            webkit_web_view_evaluate_javascript_finish(WEBKIT_WEB_VIEW(view), result, &error))
      g_object_unref(value);
    // Cancelled: the component is gone, and with it the question's asker.
    const bool cancelled = error && g_error_matches(error, G_IO_ERROR, G_IO_ERROR_CANCELLED);
    if (error)
      g_error_free(error);
    if (!cancelled)
      question->view->hangWatch_.answered(question->page, HangWatch::Clock::now());
  }

  // The web process ended while the page was shown. Loading the page again
  // makes WebKit start a new web process for the same view, so the window
  // comes back as it opened rather than keeping the last picture of a page
  // that no longer runs.
  void restartPage() {
    if (!restarts_.allowRestart(RestartBudget::Clock::now())) {
      diagnostic("the web process keeps failing: giving up the view");
      state_ = State::Lost;
      stopWatching();
      if (observer_)
        observer_->pageLost();
      if (gtk_main_level() > 0)
        gtk_main_quit();
      return;
    }
    if (observer_)
      observer_->pageRestarting();
    showPage();
  }

  static void onWindowDestroyed(GtkWidget *, gpointer data) {
    auto *self = static_cast<GtkWebView *>(data);
    g_signal_handlers_disconnect_by_data(webkit_web_view_get_user_content_manager(self->view_),
                                         self);
    self->window_ = nullptr;
    self->view_ = nullptr;
    self->stopWatching();
    // Closed while the view was still starting: the host gets a view whose
    // loop ends at once, as for any closed window.
    if (self->state_ == State::Starting)
      self->state_ = State::Closed;
    if (gtk_main_level() > 0)
      gtk_main_quit();
  }

  // Each change of the window's position or size while it is being placed:
  // once the frame is there, the whole window must fit the work area. A few
  // tries at most, so that a window manager with rules of its own is not
  // fought.
  static gboolean onConfigured(GtkWidget *widget, GdkEventConfigure *, gpointer data) {
    auto *self = static_cast<GtkWebView *>(data);
    GdkWindow *window = gtk_widget_get_window(widget);
    if (!self->placing_ || !window || !gtk_widget_get_mapped(widget))
      return FALSE;
    GdkRectangle frame;
    gdk_window_get_frame_extents(window, &frame);
    int x = 0, y = 0;
    gdk_window_get_origin(window, &x, &y);
    const int width = gdk_window_get_width(window);
    const int height = gdk_window_get_height(window);
    const FrameExtents extents{x - frame.x, frame.x + frame.width - x - width, y - frame.y,
                               frame.y + frame.height - y - height};
    const ScreenArea content =
        placeInWorkArea(self->workArea_, self->wantedWidth_, self->wantedHeight_, extents);
    if (content.x == x && content.y == y && content.width == width && content.height == height) {
      self->placing_ = false;
      return FALSE;
    }
    if (++self->placings_ > 4) {
      self->placing_ = false;
      return FALSE;
    }
    gtk_window_resize(GTK_WINDOW(widget), content.width, content.height);
    gtk_window_move(GTK_WINDOW(widget), content.x - extents.left, content.y - extents.top);
    return FALSE;
  }

  static void onHostMessage(WebKitUserContentManager *, WebKitJavascriptResult *message,
                            gpointer data) {
    auto *self = static_cast<GtkWebView *>(data);
    JSCValue *value = webkit_javascript_result_get_js_value(message);
    if (!self->observer_ || !jsc_value_is_string(value))
      return;
    char *text = jsc_value_to_string(value);
    self->observer_->messageReceived(text);
    g_free(text);
  }

  static void onActiveChanged(GtkWindow *window, GParamSpec *, gpointer data) {
    auto *self = static_cast<GtkWebView *>(data);
    if (self->autoFocus_ && self->view_ && gtk_window_is_active(window))
      gtk_widget_grab_focus(GTK_WIDGET(self->view_));
  }

  static gboolean onContextMenu(WebKitWebView *, WebKitContextMenu *, GdkEvent *,
                                WebKitHitTestResult *, gpointer data) {
    // Handled (nothing shown) unless debugging.
    return static_cast<GtkWebView *>(data)->debug_ ? FALSE : TRUE;
  }

  static void onLoadChanged(WebKitWebView *, WebKitLoadEvent event, gpointer data) {
    auto *self = static_cast<GtkWebView *>(data);
    if (event == WEBKIT_LOAD_FINISHED && self->state_ == State::Starting)
      self->state_ = State::Ready;
  }

  static gboolean onLoadFailed(WebKitWebView *, WebKitLoadEvent, gchar *uri, GError *error,
                               gpointer data) {
    auto *self = static_cast<GtkWebView *>(data);
    diagnostic(std::string("loading ") + (uri ? uri : "a page") + " failed: " + error->message);
    if (self->state_ == State::Starting)
      self->state_ = State::Failed;
    return FALSE;
  }

  static void onWebProcessTerminated(WebKitWebView *, WebKitWebProcessTerminationReason reason,
                                     gpointer data) {
    auto *self = static_cast<GtkWebView *>(data);
    switch (reason) {
    case WEBKIT_WEB_PROCESS_EXCEEDED_MEMORY_LIMIT:
      diagnostic("the web process ended: it exceeded its memory limit");
      break;
    case WEBKIT_WEB_PROCESS_TERMINATED_BY_API:
      // Only the hang watch ends it.
      diagnostic("the web process stopped responding: ended it");
      break;
    default:
      diagnostic("the web process ended unexpectedly");
    }
    if (self->state_ == State::Starting)
      self->state_ = State::Failed;
    else if (self->state_ == State::Ready && self->view_)
      self->restartPage();
  }

  GtkWidget *window_;
  WebKitWebView *view_;
  bool debug_;
  bool autoFocus_;
  ScreenState screen_; // what the desktop last said of the screen
  ScreenArea workArea_;
  int wantedWidth_ = 0;
  int wantedHeight_ = 0;
  bool placing_ = false;
  int placings_ = 0;
  State state_ = State::Starting;
  WebViewObserver *observer_ = nullptr;
  std::string page_;
  RestartBudget restarts_;
  HangWatch hangWatch_;
  guint checkSource_ = 0;
  // Cancelled with the component: answers that come after it are dropped.
  GCancellable *questions_ = g_cancellable_new();
};

} // namespace

std::unique_ptr<WebView> WebView::create(const WindowSettings &settings) {
  keepLibraryCachesOutOfHome();
  // GTK names the window after the program: the program name becomes the
  // Wayland app id and the instance of WM_CLASS, and the class is the program
  // name with a capital first letter unless set after GTK starts.
  const std::string &programName =
      settings.applicationId.empty() ? settings.title : settings.applicationId;
  if (!g_get_prgname())
    g_set_prgname(programName.c_str());
  if (!gtk_init_check(nullptr, nullptr)) {
    const char *display = std::getenv("DISPLAY");
    const char *wayland = std::getenv("WAYLAND_DISPLAY");
    if ((!display || !*display) && (!wayland || !*wayland))
      diagnostic("no display to open the window on: neither DISPLAY nor WAYLAND_DISPLAY is set");
    else
      diagnostic(std::string("the display ") + (display && *display ? display : wayland) +
                 " cannot be opened");
    return nullptr;
  }
  if (!settings.applicationId.empty())
    gdk_set_program_class(settings.applicationId.c_str());

  // The view keeps no data on disk at all: an ephemeral context stores
  // cookies, caches and storage in memory only, so the user data folder of
  // the settings is not needed here.
  WebKitWebContext *context = webkit_web_context_new_ephemeral();
  auto *view = WEBKIT_WEB_VIEW(webkit_web_view_new_with_context(context));
  g_object_unref(context);
  WebKitSettings *viewSettings = webkit_web_view_get_settings(view);
  webkit_settings_set_enable_developer_extras(viewSettings, settings.debug);
  chooseRendering(viewSettings);

  GtkWidget *window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  joinTheApplication(GTK_WINDOW(window));
  gtk_window_set_title(GTK_WINDOW(window), settings.title.c_str());
  gtk_window_set_default_size(GTK_WINDOW(window), settings.width, settings.height);
  if (settings.iconResourceId != 0) {
    GList *icons = loadIconList();
    gtk_window_set_icon_list(GTK_WINDOW(window), icons);
    g_list_free_full(icons, g_object_unref);
  }
  gtk_container_add(GTK_CONTAINER(window), GTK_WIDGET(view));
  dressDark(window, view);

  auto webView = std::make_unique<GtkWebView>(window, view, settings.debug, settings.autoFocus);
  if (settings.centre)
    webView->place(primaryWorkArea(gtk_widget_get_display(window)), settings.width,
                   settings.height);
  gtk_widget_show_all(window);
  if (settings.autoFocus)
    gtk_widget_grab_focus(GTK_WIDGET(view));

  if (!webView->waitUntilReady())
    return nullptr;
  return webView;
}

} // namespace tovmere
