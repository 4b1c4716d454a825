#include "session_keeper.h"

#include <charconv>

namespace tovmere {
namespace {

std::optional<int> wholeNumber(std::string_view text) {
  int value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  // Far beyond any control's range: a larger value is no control's.
  if (text.empty() || error != std::errc() || end != text.data() + text.size() || value < -100000 ||
      value > 100000)
    return std::nullopt;
  return value;
}

bool isKey(std::string_view text) {
  if (text.empty() || text.size() > 16)
    return false;
  for (char c : text)
    if (c < 'a' || c > 'z')
      return false;
  return true;
}

} // namespace

std::optional<ControlValues> parseControlsReport(std::string_view text) {
  constexpr std::string_view heading = "controls\n";
  if (text.substr(0, heading.size()) != heading)
    return std::nullopt;
  text.remove_prefix(heading.size());
  ControlValues values;
  struct Number {
    std::string_view name;
    int ControlValues::*field;
  };
  constexpr Number numberFields[] = {
      {"duration", &ControlValues::duration}, {"volume", &ControlValues::volume},
      {"tone", &ControlValues::tone},         {"balance", &ControlValues::balance},
      {"ambience", &ControlValues::ambience}, {"binaural", &ControlValues::binaural},
      {"beat", &ControlValues::beat}};
  unsigned seen = 0; // one bit per field, in the order: program, background, numbers
  while (!text.empty()) {
    const size_t end = text.find('\n');
    const std::string_view line = text.substr(0, end);
    text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
    const size_t equals = line.find('=');
    if (equals == std::string_view::npos)
      return std::nullopt;
    const std::string_view name = line.substr(0, equals);
    const std::string_view value = line.substr(equals + 1);
    if (name == "program" || name == "background") {
      if (!isKey(value))
        return std::nullopt;
      (name == "program" ? values.program : values.background) = std::string(value);
      seen |= name == "program" ? 1u : 2u;
      continue;
    }
    bool known = false;
    for (size_t i = 0; i < std::size(numberFields); ++i) {
      if (name != numberFields[i].name)
        continue;
      const std::optional<int> number = wholeNumber(value);
      if (!number)
        return std::nullopt;
      values.*numberFields[i].field = *number;
      seen |= 4u << i;
      known = true;
    }
    if (!known)
      return std::nullopt;
  }
  if (seen != (4u << std::size(numberFields)) - 1)
    return std::nullopt;
  return values;
}

std::string restoreScript(const ControlValues &values, bool play) {
  // The keys are lower-case letters and the rest whole numbers
  // (parseControlsReport), so every value stands in the script as it is.
  const auto number = [](std::string_view name, int value) {
    return "," + std::string(name) + ":" + std::to_string(value);
  };
  return "restoreSession({program:'" + values.program + "',background:'" + values.background + "'" +
         number("duration", values.duration) + number("volume", values.volume) +
         number("tone", values.tone) + number("balance", values.balance) +
         number("ambience", values.ambience) + number("binaural", values.binaural) +
         number("beat", values.beat) + "}," + (play ? "true" : "false") + ")";
}

void SessionKeeper::controlsReported(ControlValues values) {
  if (!pending_)
    controls_ = std::move(values);
}

void SessionKeeper::pageRestarting(PlaybackStatus status) {
  // A page that failed again before it first reported is still owed the
  // session it was to get.
  if (!pending_)
    pending_ = status;
}

void SessionKeeper::pageEnded() {
  controls_.reset();
  pending_.reset();
}

std::optional<Restoration> SessionKeeper::transportReported() {
  if (!pending_)
    return std::nullopt;
  const PlaybackStatus status = *pending_;
  pending_.reset();
  if (!controls_)
    return std::nullopt;
  return Restoration{restoreScript(*controls_, status == PlaybackStatus::Playing),
                     status == PlaybackStatus::Paused};
}

} // namespace tovmere
