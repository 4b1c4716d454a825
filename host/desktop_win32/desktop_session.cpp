// The program in a Windows desktop session. It follows the page's transport
// through the host script that watches it, for the system's services that
// speak for the program beyond its window.
#include "desktop.h"
#include "page_transport.h"

#include <windows.h>

namespace tovmere {
namespace {

class Win32DesktopSession final : public DesktopSession, private WebViewObserver {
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
  void update() {}

  HWND window_ = nullptr;
  PageTransport transport_;
};

} // namespace

std::unique_ptr<DesktopSession> DesktopSession::join(const WindowSettings &) {
  return std::make_unique<Win32DesktopSession>();
}

} // namespace tovmere
