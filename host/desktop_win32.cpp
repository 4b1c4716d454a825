#include "desktop.h"

namespace tovmere {
namespace {

// Each start opens its own window, and Windows hears nothing of the sound.
class Win32DesktopSession final : public DesktopSession {
public:
  void attach(WebView &) override {}
};

} // namespace

std::unique_ptr<DesktopSession> DesktopSession::join(const WindowSettings &) {
  return std::make_unique<Win32DesktopSession>();
}

} // namespace tovmere
