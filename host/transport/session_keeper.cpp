#include "session_keeper.h"

#include <charconv>

namespace tovmere {
namespace {

// The controls, by their element ids, and whether each holds a key (a select
// of names) rather than a whole number.
struct Control {
  std::string_view id;
  bool key;
};
constexpr Control controls[] = {{"program", true},   {"background", true}, {"duration", false},
                                {"volume", false},   {"tone", false},      {"balance", false},
                                {"ambience", false}, {"binaural", false},  {"beat", false}};

bool isKey(std::string_view text) {
  if (text.empty() || text.size() > 16)
    return false;
  for (char c : text)
    if (c < 'a' || c > 'z')
      return false;
  return true;
}

// Far beyond any control's range: a longer number is no control's.
bool isWholeNumber(std::string_view text) {
  int value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  return !text.empty() && error == std::errc() && end == text.data() + text.size() &&
         value > -100000 && value < 100000;
}

} // namespace

std::optional<std::string> controlsLiteral(std::string_view report) {
  constexpr std::string_view heading = "controls\n";
  if (report.substr(0, heading.size()) != heading)
    return std::nullopt;
  report.remove_prefix(heading.size());
  // Each control's line, in the order of the table.
  std::string_view values[std::size(controls)];
  while (!report.empty()) {
    const size_t end = report.find('\n');
    const std::string_view line = report.substr(0, end);
    report = end == std::string_view::npos ? std::string_view() : report.substr(end + 1);
    const size_t equals = line.find('=');
    size_t i = 0;
    while (i < std::size(controls) && line.substr(0, equals) != controls[i].id)
      ++i;
    if (equals == std::string_view::npos || i == std::size(controls))
      return std::nullopt;
    values[i] = line.substr(equals + 1);
  }
  std::string literal = "{";
  for (size_t i = 0; i < std::size(controls); ++i) {
    if (!(controls[i].key ? isKey(values[i]) : isWholeNumber(values[i])))
      return std::nullopt;
    const std::string_view quote = controls[i].key ? "'" : "";
    literal.append(i ? "," : "").append(controls[i].id).append(":");
    literal.append(quote).append(values[i]).append(quote);
  }
  return literal + "}";
}

std::string restoreScript(std::string_view literal, bool play) {
  return "restoreSession(" + std::string(literal) + (play ? ",true)" : ",false)");
}

void SessionKeeper::controlsReported(std::string literal) {
  if (!pending_)
    controls_ = std::move(literal);
}

void SessionKeeper::pageRestarting(PlaybackStatus status) {
  // A page that failed again before it first reported is still owed the
  // session it was to get.
  if (!pending_)
    pending_ = status;
}

void SessionKeeper::pageEnded() {
  controls_.clear();
  pending_.reset();
}

std::optional<Restoration> SessionKeeper::transportReported() {
  if (!pending_)
    return std::nullopt;
  const PlaybackStatus status = *pending_;
  pending_.reset();
  if (controls_.empty())
    return std::nullopt;
  return Restoration{restoreScript(controls_, status == PlaybackStatus::Playing),
                     status == PlaybackStatus::Paused};
}

} // namespace tovmere
