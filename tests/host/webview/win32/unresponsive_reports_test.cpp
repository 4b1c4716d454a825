#include "webview/win32/unresponsive_reports.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace tovmere {
namespace {

using namespace std::chrono_literals;
using Verdict = UnresponsiveReports::Verdict;

std::string name(Verdict verdict) {
  switch (verdict) {
  case Verdict::began:
    return "began";
  case Verdict::goesOn:
    return "goesOn";
  case Verdict::lasting:
    return "lasting";
  }
  return "?";
}

// The verdicts on reports heard at these times after a start.
std::vector<std::string> verdicts(const std::vector<std::chrono::milliseconds> &times,
                                  std::chrono::milliseconds forgetAt = -1ms) {
  UnresponsiveReports reports;
  std::vector<std::string> said;
  for (const auto at : times) {
    if (forgetAt >= 0ms && at >= forgetAt) {
      reports.forget();
      forgetAt = -1ms;
    }
    said.push_back(name(reports.report(UnresponsiveReports::Clock::time_point{} + at)));
  }
  return said;
}

TEST(UnresponsiveReports, ReportsEveryFewSecondsAreOneEpisodeThatLastsFromTheGraceOn) {
  // Every 2 s: the sixth report, 10 s after the first, is the grace's end.
  EXPECT_EQ(verdicts({0s, 2s, 4s, 6s, 8s, 10s, 12s}),
            (std::vector<std::string>{"began", "goesOn", "goesOn", "goesOn", "goesOn", "lasting",
                                      "lasting"}));
  // Every 5 s, as other Chromium views report: still one episode.
  EXPECT_EQ(verdicts({0s, 5s, 10s}), (std::vector<std::string>{"began", "goesOn", "lasting"}));
}

TEST(UnresponsiveReports, APauseLongerThanTheGapBeginsANewEpisode) {
  // Two busy spells a minute apart are two episodes, neither lasting.
  EXPECT_EQ(verdicts({0s, 2s, 4s, 64s, 66s, 68s}),
            (std::vector<std::string>{"began", "goesOn", "goesOn", "began", "goesOn", "goesOn"}));
  // Exactly the gap apart still continues the episode; a moment more does not.
  EXPECT_EQ(verdicts({0s, 10s}), (std::vector<std::string>{"began", "lasting"}));
  EXPECT_EQ(verdicts({0s, 10001ms}), (std::vector<std::string>{"began", "began"}));
}

TEST(UnresponsiveReports, AProcessForgottenBeginsAnew) {
  // The view was made again at 9 s: the old episode counts for nothing.
  EXPECT_EQ(verdicts({0s, 2s, 4s, 6s, 8s, 10s, 12s}, 9s),
            (std::vector<std::string>{"began", "goesOn", "goesOn", "goesOn", "goesOn", "began",
                                      "goesOn"}));
}

} // namespace
} // namespace tovmere
