#include "transport/preset_step.h"

#include <gtest/gtest.h>

#include <string>

namespace tovmere {
namespace {

TEST(PresetAfter, StepsThroughTheQuickPresetsInThePagesOrderAndWraps) {
  struct Case {
    const char *shown;
    Step step;
    const char *key;
    const char *name;
  };
  const Case cases[] = {
      {"Focus", Step::Next, "unwind", "Unwind"},
      {"Unwind", Step::Next, "meditation", "Meditation"},
      {"Meditation", Step::Next, "nap", "Power nap"},
      {"Power nap", Step::Next, "focus", "Focus"},
      {"Focus", Step::Previous, "nap", "Power nap"},
      {"Unwind", Step::Previous, "focus", "Focus"},
      {"Meditation", Step::Previous, "unwind", "Unwind"},
      {"Power nap", Step::Previous, "meditation", "Meditation"},
      // The page's own mix, and anything else that names no preset.
      {"Your own mix", Step::Next, "focus", "Focus"},
      {"Your own mix", Step::Previous, "nap", "Power nap"},
      {"", Step::Next, "focus", "Focus"},
      {"focus", Step::Previous, "nap", "Power nap"},
      {"Power Nap", Step::Next, "focus", "Focus"},
  };
  for (const Case &c : cases) {
    const QuickPreset preset = presetAfter(c.shown, c.step);
    const char *way = c.step == Step::Next ? "Next" : "Previous";
    EXPECT_EQ(preset.key, c.key) << way << " from \"" << c.shown << "\"";
    EXPECT_EQ(preset.name, c.name) << way << " from \"" << c.shown << "\"";
  }
}

TEST(PresetSteps, GoOnFromTheMixAskedForUntilThePageShowsIt) {
  PresetSteps steps;
  steps.shown("Focus");
  EXPECT_EQ(steps.peek(Step::Next).name, "Unwind");
  EXPECT_EQ(steps.peek(Step::Next).name, "Unwind") << "a look asked for something";
  // Three presses before the page reports the first.
  EXPECT_EQ(steps.take(Step::Next).name, "Unwind");
  EXPECT_EQ(steps.take(Step::Next).name, "Meditation");
  EXPECT_EQ(steps.peek(Step::Previous).name, "Unwind");
  steps.shown("Unwind"); // the first step's report
  EXPECT_EQ(steps.take(Step::Next).name, "Power nap") << "the second step was forgotten";
  steps.shown("Meditation");
  steps.shown("Power nap");
  EXPECT_EQ(steps.peek(Step::Next).name, "Focus");
  // The listener's own click, once the page has shown every step.
  steps.shown("Meditation");
  EXPECT_EQ(steps.peek(Step::Next).name, "Power nap");
  steps.shown("Your own mix");
  EXPECT_EQ(steps.peek(Step::Previous).name, "Power nap");

  // A page that starts afresh shows its own mix, whatever was asked before.
  steps.take(Step::Next);
  steps.forget();
  EXPECT_EQ(steps.peek(Step::Next).name, "Focus");
}

} // namespace
} // namespace tovmere
