#pragma once

#include <chrono>

namespace tovmere {

// How often the view may be brought back after its web engine failed while
// the page was shown (a crash, an out-of-memory kill). One failure in a long
// session is worth a fresh page; an engine that fails again at once would
// only burn the processor reloading. So the view gives up at the third
// failure within one minute: the first two are recovered, and a failure
// older than a minute no longer counts.
class RestartBudget {
public:
  using Clock = std::chrono::steady_clock;

  static constexpr int failuresAllowed = 2;
  static constexpr std::chrono::seconds window{60};

  // Records a failure at `now` (times never go backwards) and says whether
  // the view may be made again.
  bool allowRestart(Clock::time_point now);

private:
  // The times of the last failures that were allowed, oldest first.
  Clock::time_point recent_[failuresAllowed]{};
  int count_ = 0;
};

} // namespace tovmere
