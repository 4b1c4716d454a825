#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace tovmere {

// What a media player is doing, in the three words desktops use for it.
enum class PlaybackStatus { Stopped, Playing, Paused };
std::string_view playbackStatusName(PlaybackStatus status); // "Stopped", "Playing", "Paused"

// What the page's transport shows at one moment, as the host's script in the
// page reports it.
struct TransportReport {
  std::string badge;         // "READY", "PLAYING" or "COMPLETE"
  std::string mixName;       // the mix name above the waves
  bool busy = false;         // the transport buttons are disabled: an action is pending
  bool failureShown = false; // the status line tells of a failure ("Audio unavailable: …")
  bool stopPressed = false;  // Stop was pressed since the previous report
  std::string toggleText;    // the play button's text ("Play session", "Pause session", …)
};

// A report from its text form, one "name=value" line per field (badge, mix,
// busy, failed, stop; flags as 0 or 1; toggle may be missing, as in the
// reports of older host scripts); nothing when the text is no report.
std::optional<TransportReport> parseTransportReport(std::string_view text);

// Follows the page's transport through its reports. A paused session and no
// session at all show the same texts ("READY"); what tells them apart is
// whether a session is open, that is whether the page holds sound it can
// resume: one opens when the transport first shows PLAYING and closes when
// Stop ends without a failure, or when the page is gone. While a Stop is
// pending the session counts as closing.
class PlaybackTracker {
public:
  void report(const TransportReport &report);
  // The page ended or starts afresh (its web process failed, or its window
  // closed): no session is open, nothing plays, and no mix is shown until
  // the page reports again.
  void pageEnded();
  // A page restarted under a paused session was given its controls back:
  // the session is open again, and Play resumes it with a new sound.
  void reopen() { open_ = true; }

  PlaybackStatus status() const;
  const std::string &mixName() const { return mixName_; }

private:
  std::string badge_;
  std::string mixName_;
  bool open_ = false;
  bool stopping_ = false; // Stop was pressed and has not finished
};

// The commands of the desktop's media controls, and the transport buttons
// they press. Next and Previous press none: they change the mix
// (preset_step.h).
enum class MediaCommand { Play, Pause, PlayPause, Stop, Next, Previous };
enum class TransportButton { None, Toggle, Stop };

// PlayPause presses the transport button and Stop the Stop button. Play and
// Pause press the transport button too, except that Play while playing and
// Pause while not playing do nothing.
TransportButton buttonFor(MediaCommand command, PlaybackStatus status);

} // namespace tovmere
