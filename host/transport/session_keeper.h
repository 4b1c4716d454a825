#pragma once

#include "playback_state.h"

#include <optional>
#include <string>
#include <string_view>

namespace tovmere {

// The page's controls as the user left them, as the host script reports
// them: what the host keeps so that a page the web engine had to start
// afresh can be given them back.
struct ControlValues {
  std::string program;    // "custom" or a preset key
  std::string background; // a background kind
  int duration = 0;       // the session length, whole seconds (0: continuous)
  int volume = 0;
  int tone = 0;
  int balance = 0;
  int ambience = 0;
  int binaural = 0;
  int beat = 0;
  bool operator==(const ControlValues &) const = default;
};

// The values from the host script's report: a first line "controls", then
// one "name=value" line for each control, by its element id; nothing when
// the text is no such report, or a value is not one a control can hold
// (whole numbers; keys of lower-case letters), since the values go back into
// a script.
std::optional<ControlValues> parseControlsReport(std::string_view text);

// The host script call that sets the controls to the values, as a user's
// keyboard would, and then presses Play when `play` is set.
std::string restoreScript(const ControlValues &values, bool play);

// What the host does once a restarted page first reports: the script that
// puts its session back, and whether the session counts as paused, not
// stopped (a page that comes back shows the same texts either way).
struct Restoration {
  std::string script;
  bool paused = false;
};

// Keeps the session across a restart of the page. While a page runs, it
// follows the page's controls; when the web engine ends the page and
// starts it afresh, it keeps those and whether the session played, until
// the new page first reports; that page is then given them back, once. A
// page given up for good, or closed, keeps nothing.
class SessionKeeper {
public:
  // A report of the controls. The new page's own first one (its start
  // state) is not what the user left, and is passed over while a
  // restoration waits.
  void controlsReported(ControlValues values);
  // The page ended and starts afresh; `status` is what it was doing.
  void pageRestarting(PlaybackStatus status);
  // The page ended for good.
  void pageEnded();
  // A transport report: the first one of a restarted page gives the
  // restoration, every other one nothing.
  std::optional<Restoration> transportReported();

private:
  std::optional<ControlValues> controls_;
  std::optional<PlaybackStatus> pending_; // a restart waits for its page
};

} // namespace tovmere
