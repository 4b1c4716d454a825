// The program in a Windows desktop session. It follows the page's transport
// through the host script that watches it, for the system's services that
// speak for the program beyond its window: one program per user session,
// no sleep while a session plays, and Play/Pause and Stop in the thumbnail
// of its taskbar button.
#include "desktop.h"
#include "page_transport.h"
#include "power_request.h"
#include "single_instance.h"
#include "thumbnail_toolbar.h"
#include "window_subclass.h"

#include <windows.h>

namespace tovmere {
namespace {

class Win32DesktopSession final : public DesktopSession,
                                  private WebViewObserver,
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
    instance_->publish(window_);
  }

private:
  // The page starts afresh after its engine failed: nothing plays until it
  // reports again.
  void pageRestarting() override {
    transport_.pageEnded();
    update();
  }

  // Nothing plays any more, and the program is about to say so and end; the
  // system hears it before the message, which may stay open for long.
  void pageLost() override {
    transport_.pageEnded();
    update();
  }

  void messageReceived(std::string_view message) override {
    if (transport_.hear(message))
      update();
  }

  // Every change of the transport reaches the system's services at once.
  void update() {
    const PlaybackStatus status = transport_.status();
    power_.hold(status == PlaybackStatus::Playing);
    if (toolbar_)
      toolbar_->show(thumbnailButtons(transport_.lastReport(), status));
  }

  // The window's messages that are the session's: a later start's, the
  // taskbar's and the thumbnail buttons' clicks; and the window's end.
  bool windowMessage(UINT message, WPARAM wParam, LPARAM, LRESULT &result) override {
    // A message that could not be registered is 0, WM_NULL.
    if (message == WM_NULL)
      return false;
    if (message == instance_->comeForwardMessage()) {
      SingleInstance::comeForward(window_);
      result = 1;
      return true;
    }
    if (toolbar_ && message == toolbar_->buttonCreatedMessage()) {
      toolbar_->buttonCreated();
      return false;
    }
    if (message == WM_COMMAND) {
      if (const std::optional<MediaCommand> command = ThumbnailToolbar::clicked(wParam)) {
        transport_.press(*command);
        return true;
      }
    }
    if (message == WM_NCDESTROY)
      windowGone();
    return false;
  }

  // The page went with its window: nothing plays, nothing is left to press,
  // and a later start is a first one again.
  void windowGone() {
    instance_->release();
    toolbar_.reset();
    transport_.detach();
    transport_.pageEnded();
    update();
    window_ = nullptr;
  }

  std::unique_ptr<SingleInstance> instance_;
  HWND window_ = nullptr;
  PageTransport transport_;
  PowerRequest power_;
  std::unique_ptr<ThumbnailToolbar> toolbar_;
  std::unique_ptr<WindowSubclass> subclass_;
};

} // namespace

std::unique_ptr<DesktopSession> DesktopSession::join(const WindowSettings &settings) {
  std::unique_ptr<SingleInstance> instance = SingleInstance::claim(
      settings.applicationId.empty() ? settings.title : settings.applicationId);
  if (!instance)
    return nullptr;
  return std::make_unique<Win32DesktopSession>(std::move(instance));
}

} // namespace tovmere
