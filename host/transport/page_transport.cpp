#include "page_transport.h"

#include "transport_watch.h"
#include "volume_knob.h"

#include <optional>
#include <string>

namespace tovmere {

void PageTransport::attach(WebView &view) {
  view_ = &view;
  view.addHostScript(transportWatchScript());
}

bool PageTransport::hear(std::string_view message) {
  if (const std::optional<int> volume = parseVolumeReport(message)) {
    volume_ = volume;
    return true;
  }
  if (std::optional<std::string> controls = controlsLiteral(message)) {
    keeper_.controlsReported(std::move(*controls));
    return true;
  }
  std::optional<TransportReport> report = parseTransportReport(message);
  if (!report)
    return false;
  tracker_.report(*report);
  steps_.shown(report->mixName);
  lastReport_ = std::move(*report);
  if (const std::optional<Restoration> restoration = keeper_.transportReported()) {
    if (view_)
      view_->runHostScript(restoration->script);
    if (restoration->paused)
      tracker_.reopen();
  }
  return true;
}

void PageTransport::pageEnded() {
  keeper_.pageEnded();
  forgetPage();
}

void PageTransport::pageRestarting() {
  keeper_.pageRestarting(tracker_.status());
  forgetPage();
}

void PageTransport::forgetPage() {
  tracker_.pageEnded();
  lastReport_ = {};
  volume_.reset();
  steps_.forget();
}

void PageTransport::turnVolume(int knobValue) {
  if (view_)
    view_->runHostScript("turnVolume(" + std::to_string(knobValue) + ")");
}

// A page is there once it has reported, until it ends or starts afresh.
void PageTransport::step(Step step) {
  if (!view_ || lastReport_.badge.empty())
    return;
  const QuickPreset preset = steps_.take(step);
  view_->runHostScript("choosePreset('" + std::string(preset.key) + "')");
}

std::optional<std::string_view> PageTransport::mixAfter(Step step) const {
  if (lastReport_.badge.empty())
    return std::nullopt;
  return steps_.peek(step).name;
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
    if (command == MediaCommand::Next || command == MediaCommand::Previous)
      step(command == MediaCommand::Next ? Step::Next : Step::Previous);
    break;
  }
}

} // namespace tovmere
