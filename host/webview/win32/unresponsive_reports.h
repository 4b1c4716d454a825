#pragma once

#include "webview/hang_watch.h"

#include <chrono>

namespace tovmere {

// The runtime's reports that the page's render process leaves input
// unanswered (ProcessFailed of the kind RenderProcessUnresponsive). They say
// less than their name: a long script or a busy machine gives them too, they
// come only after input reached the page, and they are repeated every few
// seconds for as long as it lasts. A busy page still plays its sound, so a
// report is no failure: reports that follow each other within `gap` are one
// episode, and the host's own questions (hang_watch.h) decide whether the
// process hangs. Where the host cannot ask, an episode that has gone on for
// the watch's limit counts as the hang the questions would have found.
class UnresponsiveReports {
public:
  using Clock = std::chrono::steady_clock;

  // Longer than the runtime's few seconds between two reports of one episode.
  static constexpr std::chrono::seconds gap = HangWatch::limit;
  static constexpr std::chrono::seconds grace = HangWatch::limit;

  enum class Verdict {
    began,   // the first report of an episode
    goesOn,  // a later report, within the grace
    lasting, // a later report, the episode as long as the grace or longer
  };

  // A report heard at `now` (times never go backwards).
  Verdict report(Clock::time_point now);
  // The process they were about is gone: the next report begins anew.
  void forget() { reporting_ = false; }

private:
  bool reporting_ = false;
  Clock::time_point began_{};
  Clock::time_point last_{};
};

} // namespace tovmere
