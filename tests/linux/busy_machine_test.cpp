// The program playing on a machine kept busy: its page is slow then, not
// hung, and must not be ended for it (hang_watch.h).
#include "audio_measure.h"
#include "expected_sound.h"
#include "listening.h"
#include "webview/hang_watch.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <iostream>
#include <memory>

namespace tovmere::test {
namespace {

using namespace std::chrono_literals;

// Four loops that only burn the processor, at the priority of the program
// (both started from here), on a machine of two cores: the program gets a
// third of what it had, or less.
struct BusyLoops {
  BusyLoops() {
    for (int loop = 0; loop < 4; ++loop)
      loops.push_back(std::make_unique<ChildProcess>(
          std::vector<std::string>{"/bin/sh", "-c", "while :; do :; done"},
          std::map<std::string, std::string>{}, "/dev/null"));
  }
  std::vector<std::unique_ptr<ChildProcess>> loops; // ended when dropped
};

TEST(BusyMachine, APagePlayingBesideFourBusyLoopsPlaysOnForAMinute) {
  ListenedProgram program("busy-machine");
  ASSERT_TRUE(soundServer().ready()) << "the sound server did not start";
  ASSERT_NE(program.window, 0u) << readFile(program.stderrPath);
  ASSERT_TRUE(program.page.waitUntilDrawn(windowWait)) << "the page was not drawn";
  Recording recording(soundServer(), artifact("busy-machine.raw"));
  ASSERT_TRUE(recording.started()) << "the sink's monitor cannot be recorded";
  const std::optional<size_t> played = playAndListen(recording, [&] {
    program.page.clickTransport();
    program.page.movePointerAway();
  });
  ASSERT_TRUE(played) << "nothing was heard on \"Play session\"";
  const std::vector<pid_t> webBefore = webProcesses(program.process);

  // A minute of the recording's own time, which goes on whatever the load.
  const size_t from = *played + Recording::framesIn(settling);
  const size_t minute = Recording::framesIn(60s);
  {
    BusyLoops busy;
    ASSERT_TRUE(recording.waitForFrames(from + minute, 120s)) << "the recording stopped";
  }
  const std::string errors = readFile(program.stderrPath);
  EXPECT_EQ(occurrences(errors, "the web process"), 0u) << errors;
  EXPECT_EQ(webProcesses(program.process), webBefore) << "the web process was replaced";

  // Heard throughout, at its level where it is whole. The machine is loaded
  // far beyond what the sound server and WebKit's audio thread are made
  // for: they drop out, for seconds at a time when the machine is shared
  // too, as they would without the view's watch. A page that hung would
  // fall silent for the limit and then for good.
  const Stereo sound = recording.read(from, minute);
  Stereo whole;
  for (size_t block : clearBlocks(sound, Recording::framesIn(measuredBlock), dropoutMargin)) {
    const Stereo part = sound.slice(block, Recording::framesIn(measuredBlock));
    whole.left.insert(whole.left.end(), part.left.begin(), part.left.end());
    whole.right.insert(whole.right.end(), part.right.begin(), part.right.end());
  }
  const std::vector<FrameRange> gaps = dropouts(sound);
  size_t longest = 0;
  for (const FrameRange &gap : gaps)
    longest = std::max(longest, gap.frames());
  std::cout << "[ busy     ] " << gaps.size() << " dropouts, "
            << 100.0 * droppedFrames(sound) / sound.frames() << " % of the minute, the longest "
            << 1000.0 * longest / Recording::sampleRate << " ms; whole sound "
            << whole.frames() / Recording::sampleRate << " s at RMS " << rms(whole.left)
            << " left, " << rms(whole.right) << " right" << std::endl;
  EXPECT_LT(longest, Recording::framesIn(HangWatch::limit)) << "silent as long as a hung page";
  ASSERT_GE(whole.frames(), Recording::framesIn(10s)) << "too little whole sound to measure";
  const Expected expected = expectedFor({});
  EXPECT_NEAR(rms(whole.left), expected.rms[0], levelTolerance * expected.rms[0]);
  EXPECT_NEAR(rms(whole.right), expected.rms[1], levelTolerance * expected.rms[1]);
  // And it plays on once the machine is free again.
  EXPECT_TRUE(firstSound(recording, from + minute)) << "silent after the minute";
}

} // namespace
} // namespace tovmere::test
