#include "hang_watch.h"

#include <algorithm>

namespace tovmere {

void HangWatch::watch(Clock::time_point now) {
  ++page_;
  watching_ = true;
  lastHeard_ = now;
  nextQuestion_ = now;
}

void HangWatch::stop() {
  // A new number, so that answers still on their way match no page.
  ++page_;
  watching_ = false;
}

HangWatch::Clock::time_point HangWatch::due() const {
  return watching_ ? std::min(nextQuestion_, lastHeard_ + limit) : Clock::time_point::max();
}

HangWatch::Verdict HangWatch::check(Clock::time_point now) {
  if (!watching_)
    return Verdict::wait;
  // Checked so late that the view itself did not run for that long: what
  // the web process may have answered meanwhile is still unread.
  const Clock::duration late = now - due();
  if (late >= stall)
    lastHeard_ = std::min(lastHeard_ + late, now);
  if (now - lastHeard_ >= limit) {
    stop();
    return Verdict::hung;
  }
  if (now < nextQuestion_)
    return Verdict::wait;
  nextQuestion_ = now + interval;
  return Verdict::ask;
}

void HangWatch::answered(unsigned page, Clock::time_point now) {
  if (watching_ && page == page_)
    lastHeard_ = std::max(lastHeard_, now);
}

} // namespace tovmere
