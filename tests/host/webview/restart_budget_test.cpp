#include "webview/restart_budget.h"

#include <gtest/gtest.h>

#include <utility>
#include <vector>

namespace tovmere {
namespace {

using namespace std::chrono_literals;

TEST(RestartBudget, GivesUpAtTheThirdFailureWithinAMinute) {
  // Failure times in seconds from an arbitrary start, and whether each may
  // be recovered.
  struct Case {
    const char *what;
    std::vector<std::pair<int, bool>> failures;
  };
  const Case cases[] = {
      {"one failure", {{0, true}}},
      {"two in a row", {{0, true}, {1, true}}},
      {"a crash loop", {{0, true}, {2, true}, {4, false}}},
      {"the third just inside the minute", {{0, true}, {30, true}, {59, false}}},
      {"the first just out of the minute", {{0, true}, {30, true}, {60, true}}},
      {"one an hour, all session long", {{0, true}, {3600, true}, {7200, true}, {10800, true}}},
      {"a loop after a quiet hour", {{0, true}, {3600, true}, {3601, true}, {3602, false}}},
  };
  for (const Case &c : cases) {
    RestartBudget budget;
    const RestartBudget::Clock::time_point start{};
    for (const auto &[at, allowed] : c.failures)
      EXPECT_EQ(budget.allowRestart(start + std::chrono::seconds(at)), allowed)
          << c.what << ", failure at " << at << " s";
  }
}

TEST(RestartBudget, StaysSpentOnceItGaveUp) {
  // A failure refused does not count towards the window, but nor does the
  // budget recover until the allowed ones age out.
  RestartBudget budget;
  const RestartBudget::Clock::time_point start{};
  EXPECT_TRUE(budget.allowRestart(start));
  EXPECT_TRUE(budget.allowRestart(start + 1s));
  EXPECT_FALSE(budget.allowRestart(start + 2s));
  EXPECT_FALSE(budget.allowRestart(start + 59s));
  EXPECT_TRUE(budget.allowRestart(start + 60s)) << "the first failure aged out";
}

} // namespace
} // namespace tovmere
