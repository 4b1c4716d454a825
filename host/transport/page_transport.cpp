#include "page_transport.h"

#include "transport_watch.h"

#include <optional>

namespace tovmere {

void PageTransport::attach(WebView &view) {
  view_ = &view;
  view.addHostScript(transportWatchScript());
}

bool PageTransport::hear(std::string_view message) {
  std::optional<TransportReport> report = parseTransportReport(message);
  if (!report)
    return false;
  tracker_.report(*report);
  lastReport_ = std::move(*report);
  return true;
}

void PageTransport::pageEnded() {
  tracker_.pageEnded();
  lastReport_ = {};
}

void PageTransport::press(MediaCommand command) {
  if (!view_)
    return;
  // Names of the buttons pressTransport() knows (transport_watch.js).
  switch (buttonFor(command, tracker_.status())) {
  case TransportButton::Toggle:
    view_->runHostScript("pressTransport('toggle')");
    break;
  case TransportButton::Stop:
    view_->runHostScript("pressTransport('stop')");
    break;
  case TransportButton::None:
    break;
  }
}

} // namespace tovmere
