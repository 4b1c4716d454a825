#include "playback_state.h"

namespace tovmere {

std::string_view playbackStatusName(PlaybackStatus status) {
  switch (status) {
  case PlaybackStatus::Playing:
    return "Playing";
  case PlaybackStatus::Paused:
    return "Paused";
  case PlaybackStatus::Stopped:
    break;
  }
  return "Stopped";
}

namespace {

std::optional<bool> flag(std::string_view value) {
  if (value == "0")
    return false;
  if (value == "1")
    return true;
  return std::nullopt;
}

} // namespace

std::optional<TransportReport> parseTransportReport(std::string_view text) {
  std::optional<std::string_view> badge, mix;
  std::string_view toggle;
  std::optional<bool> busy, failed, stop;
  while (!text.empty()) {
    const size_t end = text.find('\n');
    const std::string_view line = text.substr(0, end);
    text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
    const size_t equals = line.find('=');
    if (equals == std::string_view::npos)
      return std::nullopt;
    const std::string_view name = line.substr(0, equals);
    const std::string_view value = line.substr(equals + 1);
    if (name == "badge")
      badge = value;
    else if (name == "mix")
      mix = value;
    else if (name == "busy")
      busy = flag(value);
    else if (name == "failed")
      failed = flag(value);
    else if (name == "stop")
      stop = flag(value);
    else if (name == "toggle")
      toggle = value;
  }
  if (!badge || !mix || !busy || !failed || !stop)
    return std::nullopt;
  return TransportReport{std::string(*badge), std::string(*mix), *busy, *failed, *stop,
                         std::string(toggle)};
}

void PlaybackTracker::report(const TransportReport &report) {
  badge_ = report.badge;
  mixName_ = report.mixName;
  if (report.badge == "PLAYING")
    open_ = true;
  if (report.stopPressed)
    stopping_ = true;
  // Stop has finished once the buttons are free again; a failed Stop leaves
  // the session as it was.
  if (stopping_ && !report.busy) {
    if (!report.failureShown)
      open_ = false;
    stopping_ = false;
  }
}

void PlaybackTracker::pageEnded() {
  badge_.clear();
  mixName_.clear();
  open_ = false;
  stopping_ = false;
}

PlaybackStatus PlaybackTracker::status() const {
  if (badge_ == "PLAYING")
    return PlaybackStatus::Playing;
  // A pending Stop closes the session unless it fails; the closing shows
  // READY before it ends.
  if (badge_ == "READY" && open_ && !stopping_)
    return PlaybackStatus::Paused;
  return PlaybackStatus::Stopped;
}

TransportButton buttonFor(MediaCommand command, PlaybackStatus status) {
  const bool playing = status == PlaybackStatus::Playing;
  switch (command) {
  case MediaCommand::PlayPause:
    return TransportButton::Toggle;
  case MediaCommand::Stop:
    return TransportButton::Stop;
  case MediaCommand::Play:
    return playing ? TransportButton::None : TransportButton::Toggle;
  case MediaCommand::Pause:
    return playing ? TransportButton::Toggle : TransportButton::None;
  case MediaCommand::Next:
  case MediaCommand::Previous:
    break;
  }
  return TransportButton::None;
}

} // namespace tovmere
