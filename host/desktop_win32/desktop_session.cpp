// The program in a Windows desktop session. It follows the page's transport
// through the host script that watches it, and speaks for the page beyond
// its window: in the window's System Media Transport Controls (the
// keyboard's media keys, the media panel and the lock screen show what plays
// and press the page's own buttons), in a power request that keeps the
// computer awake while a session plays, and with Previous, Play/Pause, Next
// and Stop in the thumbnail of its taskbar button; its Next and Previous
// change the mix. It tells the view when nobody could see the screen (the
// session locked, the display off), and the runtime to fill the view dark
// until the page paints. It is one program per user session: a later start
// brings its window forward.
#include "browser_arguments.h"
#include "desktop.h"
#include "environment_win32.h"
#include "media_controls.h"
#include "power_request.h"
#include "screen_watch.h"
#include "single_instance.h"
#include "thumbnail_toolbar.h"
#include "transport/page_transport.h"
#include "utf16.h"
#include "window_subclass.h"

#include <windows.h>

#include <string>

namespace tovmere {
namespace {

// The web runtime takes its additional browser arguments from this variable
// of the process that creates its environment, kept along with anything the
// user set there.
void keepMediaKeysFromTheRuntime() {
  const wchar_t *const name = L"WEBVIEW2_ADDITIONAL_BROWSER_ARGUMENTS";
  const std::wstring arguments = toUtf16(
      withDisabledFeature(toUtf8(environmentValue(name).value_or(L"")), hardwareMediaKeyHandling));
  SetEnvironmentVariableW(name, arguments.c_str());
}

// Until the page paints, the runtime fills the view with its default
// background, white unless this variable (read as each view is made)
// names another: the page's darkest background, opaque (alpha first), so
// that a dark room sees no white flash. A colour the user set stays.
void darkUntilThePagePaints() {
  const wchar_t *const name = L"WEBVIEW2_DEFAULT_BACKGROUND_COLOR";
  if (environmentValue(name).value_or(L"").empty())
    SetEnvironmentVariableW(name, L"FF081713");
}

class Win32DesktopSession final : public DesktopSession,
                                  private WebViewObserver,
                                  private MediaControls::Listener,
                                  private WindowMessageListener {
public:
  explicit Win32DesktopSession(std::unique_ptr<SingleInstance> instance)
      : instance_(std::move(instance)) {}

  void attach(WebView &view) override {
    window_ = static_cast<HWND>(view.nativeWindow());
    view.setObserver(this);
    transport_.attach(view);
    if (!window_)
      return;
    toolbar_ = std::make_unique<ThumbnailToolbar>(window_);
    WindowMessageListener &listener = *this;
    subclass_ = std::make_unique<WindowSubclass>(window_, listener);
    screen_.watch(window_, view);
    // The taskbar may have made the window's button, and said so to the
    // component's own procedure, while the view was being made.
    toolbar_->addButtons();
    instance_->publish(window_);
  }

  // A later start brings the message box forward instead of waiting for a
  // window.
  void viewFailed() override { instance_->showingMessage(); }

private:
  // The page starts afresh after its engine failed: nothing plays until it
  // reports again.
  void pageRestarting() override {
    transport_.pageRestarting();
    update();
  }

  // Nothing plays any more, and the program is about to say so and end: the
  // controls say Closed before the message shows, which may stay open for
  // long. The view goes before the message, so nothing may press it again.
  void pageLost() override {
    transport_.detach();
    transport_.pageEnded();
    if (controls_)
      controls_->close();
    followInTheSession();
  }

  void messageReceived(std::string_view message) override {
    if (!transport_.hear(message))
      return;
    // Once the page first reports, and so can take commands.
    if (!controls_ && !controlsTried_ && window_) {
      controlsTried_ = true;
      controls_ = MediaControls::open(window_, *this);
    }
    update();
  }

  void mediaButtonPressed(MediaCommand command) override { transport_.press(command); }

  // Every change of the transport reaches the system's services at once.
  void update() {
    if (controls_) {
      controls_->show(transport_.status(), transport_.mixName());
      controls_->offerSteps(transport_.mixAfter(Step::Next).has_value());
    }
    followInTheSession();
  }

  // The power request and the thumbnail's buttons.
  void followInTheSession() {
    const PlaybackStatus status = transport_.status();
    power_.hold(status == PlaybackStatus::Playing);
    if (toolbar_)
      toolbar_->show(thumbnailButtons(transport_.lastReport(), status,
                                      transport_.mixAfter(Step::Previous),
                                      transport_.mixAfter(Step::Next)));
  }

  // The window's messages that are the session's: a later start's, the
  // taskbar's, the thumbnail buttons' clicks, a change of the system's
  // colours; the screen's lock and display; and the window's end.
  bool windowMessage(UINT message, WPARAM wParam, LPARAM lParam, LRESULT &result) override {
    // A message that could not be registered is 0, WM_NULL.
    if (message == WM_NULL)
      return false;
    if (message == WM_DESTROY)
      screen_.stop();
    screen_.windowMessage(message, wParam, lParam);
    if (message == instance_->comeForwardMessage()) {
      SingleInstance::comeForward(window_);
      result = 1;
      return true;
    }
    if (toolbar_ && message == toolbar_->buttonCreatedMessage()) {
      toolbar_->addButtons();
      return false;
    }
    if (message == WM_COMMAND) {
      if (const std::optional<MediaCommand> command = ThumbnailToolbar::clicked(wParam)) {
        transport_.press(*command);
        return true;
      }
    }
    if (message == WM_SETTINGCHANGE && toolbar_ && lParam &&
        lstrcmpW(reinterpret_cast<const wchar_t *>(lParam), L"ImmersiveColorSet") == 0)
      toolbar_->themeChanged();
    if (message == WM_NCDESTROY)
      windowGone();
    return false;
  }

  // The page went with its window: nothing plays or is left to press, and
  // a later start is a first one again.
  void windowGone() {
    instance_->release();
    toolbar_.reset();
    transport_.detach();
    power_.hold(false);
    window_ = nullptr;
  }

  std::unique_ptr<SingleInstance> instance_;
  HWND window_ = nullptr;
  PageTransport transport_;
  std::unique_ptr<MediaControls> controls_;
  bool controlsTried_ = false;
  PowerRequest power_;
  std::unique_ptr<ThumbnailToolbar> toolbar_;
  std::unique_ptr<WindowSubclass> subclass_;
  ScreenWatch screen_;
};

} // namespace

std::unique_ptr<DesktopSession> DesktopSession::join(const WindowSettings &settings) {
  std::unique_ptr<SingleInstance> instance = SingleInstance::claim(
      settings.applicationId.empty() ? settings.title : settings.applicationId);
  if (!instance)
    return nullptr;
  keepMediaKeysFromTheRuntime();
  darkUntilThePagePaints();
  return std::make_unique<Win32DesktopSession>(std::move(instance));
}

} // namespace tovmere
