#include "webview/hang_watch.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <optional>

namespace tovmere {
namespace {

using namespace std::chrono_literals;
using Clock = HangWatch::Clock;
using Verdict = HangWatch::Verdict;

// A web process as the view sees it, run against the watch from a page's
// start until the verdict hung or the end of `horizon`: the view checks at
// each due() and asks when told; the process answers each question after
// `delay`, unless it is stopped by then; the view checks each time `lateBy`
// after due() on a busy machine, and may not run at all for a while
// (`stall`), checking and hearing what came meanwhile only at its end.
struct Process {
  std::chrono::milliseconds delay{0};
  std::optional<std::chrono::milliseconds> stoppedAt;
  std::chrono::milliseconds lateBy{0};
  std::optional<std::pair<std::chrono::milliseconds, std::chrono::milliseconds>> stall;
  std::chrono::milliseconds horizon = 10min;
};

// When the process counted as hung, from the page's start; nothing if never.
std::optional<std::chrono::milliseconds> hungAt(const Process &run) {
  const Clock::time_point start{};
  const auto since = [&](Clock::time_point at) {
    return std::chrono::duration_cast<std::chrono::milliseconds>(at - start);
  };
  // When the view gets to run at `at` or later.
  const auto viewRuns = [&](Clock::time_point at) {
    if (run.stall && since(at) >= run.stall->first && since(at) < run.stall->second)
      return start + run.stall->second;
    return at;
  };
  HangWatch watch;
  watch.watch(start);
  std::multimap<Clock::time_point, unsigned> answers; // when the view hears them
  for (;;) {
    const Clock::time_point check = viewRuns(watch.due() + run.lateBy);
    if (!answers.empty() && answers.begin()->first <= check) {
      watch.answered(answers.begin()->second, answers.begin()->first);
      answers.erase(answers.begin());
      continue;
    }
    if (since(check) > run.horizon)
      return std::nullopt;
    switch (watch.check(check)) {
    case Verdict::hung:
      return since(check);
    case Verdict::ask:
      if (!run.stoppedAt || since(check) + run.delay < *run.stoppedAt)
        answers.emplace(viewRuns(check + run.delay), watch.page());
      break;
    case Verdict::wait:
      break;
    }
  }
}

TEST(HangWatch, CountsAProcessHungAfterTenSecondsWithoutAnAnswer) {
  struct Case {
    const char *what;
    Process process;
    std::optional<std::chrono::milliseconds> hung;
  };
  const Case cases[] = {
      {"answers at once", {}, std::nullopt},
      {"a loaded machine: every answer 1.5 s late", {.delay = 1500ms}, std::nullopt},
      {"every answer just inside the limit", {.delay = 9900ms}, std::nullopt},
      {"no answer within the limit", {.delay = 10500ms}, 10s},
      {"stopped at once", {.stoppedAt = 0ms}, 10s},
      {"stopped after its answer at 30 s", {.stoppedAt = 30001ms}, 40s},
      {"stopped just before the question at 32 s", {.stoppedAt = 31999ms}, 40s},
      {"stopped while its answers come late", {.delay = 1500ms, .stoppedAt = 31s}, 39500ms},
      {"every check a little late, stopped at 31 s",
       {.stoppedAt = 31s, .lateBy = 300ms},
       // Questions every 2.3 s: the last answered at 30.2 s, the verdict
       // due ten seconds on, and come 0.3 s late.
       40500ms},
      {"every check late as after a stall, stopped at 31 s",
       {.stoppedAt = 31s, .lateBy = 600ms},
       // Questions every 2.6 s: the last answered at 29.2 s; five checks
       // after it, each 0.6 s late, which is not counted.
       42200ms},
      {"the view stalled for 20 s with an answer unread",
       {.delay = 500ms, .stall = std::pair{30200ms, 50s}},
       std::nullopt},
      {"the view stalled for 20 s beside a stopped process",
       {.stoppedAt = 31s, .stall = std::pair{35s, 55s}},
       // Before the stall 5 s unanswered, after it 5 s more.
       59s},
      {"a whole hour of answers", {.delay = 20ms, .horizon = 1h}, std::nullopt},
  };
  for (const Case &c : cases)
    EXPECT_EQ(hungAt(c.process), c.hung) << c.what;
}

TEST(HangWatch, AsksEveryTwoSecondsAndIsNextDueAtTheLimit) {
  HangWatch watch;
  const Clock::time_point start{};
  EXPECT_EQ(watch.due(), Clock::time_point::max()) << "nothing is watched before a page";
  watch.watch(start);
  EXPECT_EQ(watch.due(), start);
  EXPECT_EQ(watch.check(start), Verdict::ask);
  EXPECT_EQ(watch.due(), start + 2s);
  EXPECT_EQ(watch.check(start + 1s), Verdict::wait) << "checked early";
  watch.answered(watch.page(), start + 10ms);
  for (auto at : {2s, 4s, 6s, 8s, 10s}) {
    EXPECT_EQ(watch.due(), start + at);
    EXPECT_EQ(watch.check(start + at), Verdict::ask) << at.count() << " s";
  }
  // Ten seconds after the answer, before the next question.
  EXPECT_EQ(watch.due(), start + 10s + 10ms);
  EXPECT_EQ(watch.check(start + 10s + 10ms), Verdict::hung);
  EXPECT_FALSE(watch.watching());
  EXPECT_EQ(watch.due(), Clock::time_point::max());
  EXPECT_EQ(watch.check(start + 20s), Verdict::wait) << "the verdict is given once";
}

TEST(HangWatch, AnswersOfAnEarlierPageCountForNothing) {
  HangWatch watch;
  const Clock::time_point start{};
  watch.watch(start);
  const unsigned first = watch.page();
  ASSERT_EQ(watch.check(start), Verdict::ask);
  // The process died, and the page is shown again in a new one, which is
  // stopped before it answers anything; the old one's question fails late.
  watch.watch(start + 5s);
  EXPECT_NE(watch.page(), first);
  watch.answered(first, start + 6s);
  EXPECT_EQ(watch.due(), start + 5s);
  EXPECT_EQ(watch.check(start + 5s), Verdict::ask);
  for (auto at : {7s, 9s, 11s, 13s})
    EXPECT_EQ(watch.check(start + at), Verdict::ask);
  EXPECT_EQ(watch.check(start + 15s), Verdict::hung);

  // Once stopped, the questions asked before count for nothing either.
  watch.watch(start + 20s);
  const unsigned third = watch.page();
  watch.stop();
  watch.answered(third, start + 21s);
  EXPECT_EQ(watch.check(start + 60s), Verdict::wait);
  watch.watch(start + 60s);
  EXPECT_EQ(watch.check(start + 60s), Verdict::ask);
  EXPECT_EQ(watch.due(), start + 62s);
}

} // namespace
} // namespace tovmere
