#include "restart_budget.h"

namespace tovmere {

bool RestartBudget::allowRestart(Clock::time_point now) {
  // Forget the failures that lie a whole window back.
  int kept = 0;
  for (int i = 0; i < count_; ++i)
    if (now - recent_[i] < window)
      recent_[kept++] = recent_[i];
  count_ = kept;
  if (count_ == failuresAllowed)
    return false;
  recent_[count_++] = now;
  return true;
}

} // namespace tovmere
