// The program in a Windows desktop session. It follows the page's transport
// through the host script that watches it, and speaks for the page in the
// window's System Media Transport Controls: the keyboard's media keys, the
// media panel and the lock screen show what plays and press the page's own
// buttons.
#include "browser_arguments.h"
#include "desktop.h"
#include "media_controls.h"
#include "page_transport.h"
#include "utf16.h"

#include <windows.h>

#include <string>

namespace tovmere {
namespace {

// The web runtime takes its additional browser arguments from this variable
// of the process that creates its environment, kept along with anything the
// user set there.
void keepMediaKeysFromTheRuntime() {
  const wchar_t *const name = L"WEBVIEW2_ADDITIONAL_BROWSER_ARGUMENTS";
  std::wstring value(GetEnvironmentVariableW(name, nullptr, 0), L'\0');
  if (!value.empty())
    value.resize(GetEnvironmentVariableW(name, value.data(), static_cast<DWORD>(value.size())));
  const std::wstring arguments =
      toUtf16(withDisabledFeature(toUtf8(value), hardwareMediaKeyHandling));
  SetEnvironmentVariableW(name, arguments.c_str());
}

class Win32DesktopSession final : public DesktopSession,
                                  private WebViewObserver,
                                  private MediaControls::Listener {
public:
  void attach(WebView &view) override {
    window_ = static_cast<HWND>(view.nativeWindow());
    view.setObserver(this);
    transport_.attach(view);
  }

private:
  // The page starts afresh after its engine failed: nothing plays until it
  // reports again.
  void pageRestarting() override {
    transport_.pageEnded();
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

  // Every change of the transport reaches the controls at once.
  void update() {
    if (controls_)
      controls_->show(transport_.status(), transport_.mixName());
  }

  HWND window_ = nullptr;
  PageTransport transport_;
  std::unique_ptr<MediaControls> controls_;
  bool controlsTried_ = false;
};

} // namespace

std::unique_ptr<DesktopSession> DesktopSession::join(const WindowSettings &) {
  keepMediaKeysFromTheRuntime();
  return std::make_unique<Win32DesktopSession>();
}

} // namespace tovmere
