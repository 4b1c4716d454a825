#pragma once

#include "playback_state.h"

#include <optional>
#include <string>
#include <string_view>

namespace tovmere {

// The page's controls as the user left them, kept by the host so that a page
// the web engine had to start afresh can be given them back.

// The values in the host script's report of the controls (a first line
// "controls", then "name=value" for each control by its element id: program,
// background, duration, volume, tone, balance, ambience, binaural, beat), as
// the object literal that the host script's restoreSession() takes. Nothing
// when the text is no such report, or a value is not one a control can hold
// (whole numbers; keys of lower-case letters), since the literal goes into
// a script.
std::optional<std::string> controlsLiteral(std::string_view report);

// The host script call that sets the controls to those values, as a user's
// keyboard would, and then presses Play when `play` is set.
std::string restoreScript(std::string_view literal, bool play);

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
  // A report of the controls (controlsLiteral). The new page's own first one
  // (its start state) is not what the user left, and is passed over while a
  // restoration waits.
  void controlsReported(std::string literal);
  // The page ended and starts afresh; `status` is what it was doing.
  void pageRestarting(PlaybackStatus status);
  // The page ended for good.
  void pageEnded();
  // A transport report: the first one of a restarted page gives the
  // restoration, every other one nothing.
  std::optional<Restoration> transportReported();

private:
  std::string controls_;                  // empty before the first report
  std::optional<PlaybackStatus> pending_; // a restart waits for its page
};

} // namespace tovmere
