#include "unresponsive_reports.h"

namespace tovmere {

UnresponsiveReports::Verdict UnresponsiveReports::report(Clock::time_point now) {
  if (!reporting_ || now - last_ > gap) {
    reporting_ = true;
    began_ = last_ = now;
    return Verdict::began;
  }
  last_ = now;
  return now - began_ >= grace ? Verdict::lasting : Verdict::goesOn;
}

} // namespace tovmere
