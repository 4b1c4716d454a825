// The program when WebKit's web process fails under it: killed, as an
// out-of-memory kill or an engine crash ends it, or stopped, as a stuck
// driver or a frozen control group leaves it. The window loads its page
// again with the session as the user left it, playing if it played, and
// gives up with a message when the failures come too often.
#include "audio_measure.h"
#include "expected_sound.h"
#include "listening.h"
#include "page_pixels.h"
#include "runtime_message.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <filesystem>
#include <iostream>
#include <numbers>
#include <thread>

namespace tovmere::test {
namespace {

using namespace std::chrono_literals;

// A mix of the user's own, set with the keys after "Play session", as a
// user would: from the transport button Tab walks Stop, Volume, Tone,
// Balance, Program, Background, Ambience, Binaural tones, Beat spacing and
// Session length. Tone 30 (a low-pass at 1,293 Hz), Balance 40 % left,
// white noise, one hour: each heard, the first two also on the knobs.
void pressOwnMix(ProgramPage &page) {
  page.pressKey("Tab", 3);
  page.pressKey("Home");
  page.pressKey("Up", 30);
  page.pressKey("Tab");
  page.pressKey("Down", 40);
  page.pressKey("Tab", 2);
  page.pressKey("Up", 2); // from Brown noise to White noise
  page.pressKey("Tab", 4);
  page.pressKey("Down", 5); // from Continuous to 1 hour
}

// The knobs' pointers, left to right: where each knob stands.
std::vector<Stroke> knobPointers(ListenedProgram &program) {
  const Rect play = program.page.playButton();
  const Image shot = program.x11.capture(program.window);
  const Rect knobRow{play.x + play.width + 100, play.y - 40, shot.width, play.height + 50};
  std::vector<Stroke> pointers = strokes(shot, knobRow, 0xcbff92, 90, 12, 200);
  std::ranges::sort(pointers, {}, &Stroke::x);
  return pointers;
}

// Whether two readings show the knobs at the same places: the same
// direction, within a few degrees (a whole step of Balance turns its knob by
// 1.35 degrees, of Tone by 2.7).
bool sameKnobs(const std::vector<Stroke> &a, const std::vector<Stroke> &b) {
  if (a.size() != 3 || b.size() != 3)
    return false;
  for (size_t i = 0; i < a.size(); ++i) {
    // A pointer's axis may come out either way along the stroke.
    const double cosine = std::abs(a[i].axisX * b[i].axisX + a[i].axisY * b[i].axisY);
    if (cosine < std::cos(8.0 * std::numbers::pi / 180) ||
        std::hypot(a[i].x - b[i].x, a[i].y - b[i].y) > 4)
      return false;
  }
  return true;
}

// Sets the user's own mix and waits until the page has taken every key: the
// knobs turned from `atStart`, and then still. Where the knobs stand.
std::optional<std::vector<Stroke>> setOwnMix(ListenedProgram &program,
                                             const std::vector<Stroke> &atStart) {
  pressOwnMix(program.page);
  std::vector<Stroke> last;
  int still = 0;
  const bool settled = eventually(
      [&] {
        std::vector<Stroke> now = knobPointers(program);
        still = now.size() == 3 && !sameKnobs(now, atStart) && sameKnobs(now, last) ? still + 1 : 0;
        last = std::move(now);
        return still >= 4;
      },
      changeWait);
  if (!settled)
    return std::nullopt;
  // The Background and the Session length follow the knobs' keys.
  std::this_thread::sleep_for(1s);
  return last;
}

// The mix as heard: each channel's level, once it has settled after `from`.
std::optional<std::array<double, 2>> heardLevels(const Recording &recording, size_t from) {
  const std::optional<SteadySound> steady = steadySound(recording, from, true);
  if (!steady)
    return std::nullopt;
  return std::array<double, 2>{rms(steady->sound.left), rms(steady->sound.right)};
}

// Makes the web process fail and waits until a new one serves the page; the
// frame of the recording at the failure, and how long the program took to
// notice, or nothing.
struct Failure {
  size_t frame = 0;
  double noticedAfter = 0;
};

std::optional<Failure> failAndWaitForNewProcess(ListenedProgram &program,
                                                const Recording &recording,
                                                const WebProcessFailure &failure) {
  const size_t frame = recording.frames();
  const std::vector<pid_t> failed = signalWebProcesses(program.process, failure.signal);
  if (failed.empty()) {
    ADD_FAILURE() << "no web process below the program";
    return std::nullopt;
  }
  const auto failedAt = std::chrono::steady_clock::now();
  const bool replaced = eventually(
      [&] {
        return std::ranges::any_of(webProcesses(program.process),
                                   [&](pid_t pid) { return !std::ranges::count(failed, pid); });
      },
      failure.noticedWithin + 30s);
  const double noticedAfter =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - failedAt).count();
  if (!replaced) {
    ADD_FAILURE() << "no new web process after the failure; stderr:\n"
                  << readFile(program.stderrPath);
    return std::nullopt;
  }
  // The failure is noticed in its time; what follows depends on the machine.
  EXPECT_LT(noticedAfter, std::chrono::duration<double>(failure.noticedWithin + 2s).count())
      << "no new web process soon enough after the failure";
  // Gone, not just replaced: a stopped process left behind would hold its
  // memory for good.
  for (pid_t pid : failed)
    EXPECT_TRUE(eventually([&] { return processState(pid).value_or('Z') == 'Z'; }, changeWait))
        << "the failed web process " << pid << " still exists";
  return Failure{frame, noticedAfter};
}

// What a sleeper hears of a failure while the session plays: silence from
// the failure until the page plays again by itself, with the mix as it was.
// Where the sound starts again, or nothing.
std::optional<size_t> playsOnAfter(ListenedProgram &program, const Recording &recording,
                                   const WebProcessFailure &failure,
                                   const std::array<double, 2> &before, const std::string &name) {
  const std::optional<Failure> failed = failAndWaitForNewProcess(program, recording, failure);
  if (!failed)
    return std::nullopt;
  const auto silent = [](const Stereo &sound) { return !sounds(sound); };
  const std::optional<size_t> silence =
      firstBlock(recording, failed->frame, 100ms, silent, failure.noticedWithin + 30s);
  if (!silence) {
    ADD_FAILURE() << "the sound never stopped after the failure";
    return std::nullopt;
  }
  const std::optional<size_t> again = firstBlock(recording, *silence, 100ms, sounds, 60s);
  if (!again) {
    const Image shot = program.x11.capture(program.window);
    savePng(shot, artifact(name + "-silent.png"));
    ADD_FAILURE() << "the page did not play again by itself (" << name << "-silent.png); stderr:\n"
                  << readFile(program.stderrPath);
    return std::nullopt;
  }
  std::cout << "[ recovery ] " << failure.name << ": a new web process after "
            << failed->noticedAfter << " s; silent for "
            << static_cast<double>(*again - *silence) / Recording::sampleRate
            << " s, from the failure to the sound again "
            << static_cast<double>(*again - failed->frame) / Recording::sampleRate << " s"
            << std::endl;
  const std::optional<std::array<double, 2>> after = heardLevels(recording, *again);
  if (!after) {
    ADD_FAILURE() << "the recording stopped, or dropouts left too little whole sound";
    return std::nullopt;
  }
  for (int c = 0; c < 2; ++c)
    EXPECT_NEAR((*after)[c], before[c], levelTolerance * before[c])
        << (c == 0 ? "left" : "right") << " channel's level after the failure";
  std::cout << "[ recovery ] " << failure.name << ": RMS " << (*after)[0] << " left, "
            << (*after)[1] << " right (before: " << before[0] << ", " << before[1] << ")"
            << std::endl;
  return again;
}

class FailingWebProcess : public testing::TestWithParam<WebProcessFailure> {
protected:
  std::string named(const std::string &part) const {
    return std::string("recovery-") + GetParam().name + part;
  }
};

// Two failures while a session of the user's own mix plays: after each the
// page plays on by itself, heard as before, its knobs where they were. The
// third failure within a minute ends in the message.
TEST_P(FailingWebProcess, ASessionPlaysOnTwiceAndAMessageEndsTheThird) {
  const WebProcessFailure &failure = GetParam();
  ListenedProgram program(named(""));
  ASSERT_TRUE(soundServer().ready()) << "the sound server did not start";
  ASSERT_NE(program.window, 0u) << readFile(program.stderrPath);
  ASSERT_TRUE(program.page.waitUntilDrawn(windowWait)) << "the page was not drawn";
  program.page.movePointerAway();
  const std::vector<Stroke> atStart = knobPointers(program);
  Recording recording(soundServer(), artifact(named(".raw")));
  ASSERT_TRUE(recording.started()) << "the sink's monitor cannot be recorded";

  ASSERT_TRUE(playAndListen(recording, [&] {
    program.page.clickTransport();
    program.page.movePointerAway();
  })) << "nothing was heard on \"Play session\"";
  const std::optional<std::vector<Stroke>> knobs = setOwnMix(program, atStart);
  ASSERT_TRUE(knobs) << "the knobs did not turn";
  const std::optional<std::array<double, 2>> before = heardLevels(recording, recording.frames());
  ASSERT_TRUE(before) << "the recording stopped, or dropouts left too little whole sound";
  // Equal power at 40 % left: the left channel 1.43 times the right.
  ASSERT_GT((*before)[0], 1.3 * (*before)[1]) << "the Balance did not move to the left";

  const auto first = std::chrono::steady_clock::now();
  for (int round = 1; round <= 2; ++round) {
    const std::string name = named("-back-" + std::to_string(round));
    ASSERT_TRUE(playsOnAfter(program, recording, failure, *before, name)) << "failure " << round;
    std::vector<Stroke> now;
    EXPECT_TRUE(
        eventually([&] { return sameKnobs(now = knobPointers(program), *knobs); }, changeWait))
        << "failure " << round << ": the knobs are not where the user left them";
    savePng(program.x11.capture(program.window), artifact(name + ".png"));
  }
  // (A hang is noticed as long after the third failure as after the first.)
  ASSERT_LT(std::chrono::steady_clock::now() - first, 50s)
      << "recovering took so long that a third failure would not fall within the minute";
  EXPECT_EQ(occurrences(readFile(program.stderrPath), failure.diagnostic), 2u)
      << readFile(program.stderrPath);

  ASSERT_FALSE(signalWebProcesses(program.process, failure.signal).empty())
      << "no web process below the program";
  // The window goes, and the message box, titled as the window was, comes.
  std::optional<Window> box;
  ASSERT_TRUE(eventually(
      [&] {
        for (Window window : program.x11.viewableTopLevels())
          if (window == program.window)
            return false;
          else if (program.x11.title(window) == "tovmere")
            box = window;
        return box.has_value();
      },
      failure.noticedWithin + 30s))
      << "no message box in place of the window; stderr:\n"
      << readFile(program.stderrPath);
  EXPECT_FALSE(program.process.waitForExit(0ms)) << "the program ended before the box was closed";
  // No reload loop: no web process is left, and no further failure comes.
  EXPECT_TRUE(eventually([&] { return webProcesses(program.process).empty(); }, 10s))
      << "a web process still runs while the message is shown";
  const std::string stderrText = readFile(program.stderrPath);
  EXPECT_EQ(occurrences(stderrText, failure.diagnostic), 3u) << stderrText;
  EXPECT_NE(stderrText.find(viewLostMessage()), std::string::npos) << stderrText;

  program.x11.requestClose(*box);
  EXPECT_EQ(program.process.waitForExit(exitWait), 1);
}

// Apart, so that each runs beside the other.
INSTANTIATE_TEST_SUITE_P(Dead, FailingWebProcess, testing::Values(webProcessKilled));
INSTANTIATE_TEST_SUITE_P(Hung, FailingWebProcess, testing::Values(webProcessStopped));

// A session paused when its web process dies comes back paused: silent,
// with the user's mix on its controls, which "Play session" then plays.
TEST(Recovery, APausedSessionComesBackPausedWithItsMix) {
  ListenedProgram program("recovery-paused");
  ASSERT_TRUE(soundServer().ready()) << "the sound server did not start";
  ASSERT_NE(program.window, 0u) << readFile(program.stderrPath);
  ASSERT_TRUE(program.page.waitUntilDrawn(windowWait)) << "the page was not drawn";
  program.page.movePointerAway();
  Recording recording(soundServer(), artifact("recovery-paused.raw"));
  ASSERT_TRUE(recording.started()) << "the sink's monitor cannot be recorded";
  ASSERT_TRUE(playAndListen(recording, [&] {
    program.page.clickTransport();
    program.page.movePointerAway();
  })) << "nothing was heard on \"Play session\"";
  const std::optional<std::vector<Stroke>> knobs = setOwnMix(program, knobPointers(program));
  ASSERT_TRUE(knobs) << "the knobs did not turn";
  const std::optional<std::array<double, 2>> before = heardLevels(recording, recording.frames());
  ASSERT_TRUE(before) << "the recording stopped, or dropouts left too little whole sound";
  program.page.clickTransport(); // Pause
  program.page.movePointerAway();
  const auto silent = [](const Stereo &sound) { return !sounds(sound); };
  ASSERT_TRUE(firstBlock(recording, recording.frames(), 100ms, silent, 10s))
      << "Pause was not heard";

  const std::optional<Failure> failed =
      failAndWaitForNewProcess(program, recording, webProcessKilled);
  ASSERT_TRUE(failed);
  ASSERT_TRUE(program.page.waitUntilDrawn(windowWait)) << "the page was not drawn again";
  std::vector<Stroke> now;
  EXPECT_TRUE(
      eventually([&] { return sameKnobs(now = knobPointers(program), *knobs); }, changeWait))
      << "the knobs are not where the user left them";
  // Paused: nothing is heard for as long as a page takes to start its sound.
  const size_t back = recording.frames();
  ASSERT_TRUE(recording.waitForFrames(back + Recording::framesIn(3s), 30s));
  EXPECT_FALSE(sounds(recording.read(back, Recording::framesIn(3s))))
      << "a paused session played after the failure";

  const std::optional<size_t> played = playAndListenAfterBreaking(program.page, recording, [&] {
    program.page.clickTransport();
    program.page.movePointerAway();
  });
  ASSERT_TRUE(played) << "nothing was heard on \"Play session\" after the failure";
  const std::optional<std::array<double, 2>> after = heardLevels(recording, *played);
  ASSERT_TRUE(after) << "the recording stopped, or dropouts left too little whole sound";
  for (int c = 0; c < 2; ++c)
    EXPECT_NEAR((*after)[c], (*before)[c], levelTolerance * (*before)[c])
        << (c == 0 ? "left" : "right") << " channel's level";
  program.x11.requestClose(program.window);
  EXPECT_EQ(program.process.waitForExit(exitWait), 0);
}

// The component itself, with a page of the tests' own that paints itself in
// a colour of its own each time it loads (fixtures/each-load.html); the
// observer of webview_fixture.cpp writes what it hears to stderr.
struct RestartFixture {
  RestartFixture()
      : home(makeTemporaryFolder("tovmere-home-")),
        stderrPath(artifact("recovery-component.stderr")),
        process({TOVMERE_WEBVIEW_FIXTURE, "restart fixture", TOVMERE_FIXTURES "/each-load.html"},
                freshHome(home), stderrPath),
        window(x11.connected() ? x11.waitForWindow("restart fixture", windowWait) : std::nullopt) {}
  ~RestartFixture() { std::filesystem::remove_all(home); }

  std::string errors() const { return readFile(stderrPath); }
  // The page's colour, or nothing before the page has painted it.
  std::optional<std::uint32_t> colour() {
    const Image shot = x11.capture(*window);
    if (shot.pixels.empty())
      return std::nullopt;
    const std::uint32_t centre = shot.at(shot.width / 2, shot.height / 2);
    return centre == 0xffffff ? std::nullopt : std::optional(centre);
  }
  // Waits until the page is shown anew, in another colour than `before`.
  bool shownAnew(std::optional<std::uint32_t> before) {
    std::optional<std::uint32_t> now;
    const bool shown = eventually([&] { return (now = colour()) && now != before; }, 60s);
    lastColour = now;
    return shown;
  }
  // Kills the web process of the page shown; the processes killed. Not
  // before the view is ready: a window on a busy machine can show a colour
  // before its view has drawn, and a web process that fails before then is
  // no view at all.
  std::vector<pid_t> kill() {
    std::vector<pid_t> killed;
    if (!eventually([&] { return errors().find("the view is ready") != std::string::npos; },
                    windowWait))
      return killed;
    eventually([&] { return !(killed = killWebProcesses(process)).empty(); }, 30s);
    return killed;
  }

  std::string home, stderrPath;
  ChildProcess process;
  X11Probe x11;
  std::optional<Window> window;
  std::optional<std::uint32_t> lastColour;
};

TEST(Recovery, TheWebViewComponentTellsItsObserverOfTheRestart) {
  RestartFixture fixture;
  ASSERT_TRUE(fixture.window) << fixture.errors();
  ASSERT_TRUE(fixture.shownAnew(std::nullopt)) << "the page was not shown";
  const std::optional<std::uint32_t> first = fixture.lastColour;
  const std::vector<pid_t> killed = fixture.kill();
  ASSERT_FALSE(killed.empty()) << "no web process below the fixture";
  EXPECT_TRUE(
      eventually([&] { return occurrences(fixture.errors(), "page restarting") == 1; }, 30s))
      << fixture.errors();
  EXPECT_TRUE(fixture.shownAnew(first)) << "the page was not loaded again";
  EXPECT_TRUE(std::ranges::any_of(webProcesses(fixture.process), [&](pid_t pid) {
    return !std::ranges::count(killed, pid);
  })) << "no new web process for the page";
  fixture.x11.requestClose(*fixture.window);
  EXPECT_EQ(fixture.process.waitForExit(exitWait), 0);
}

TEST(Recovery, TheWebViewComponentTellsItsObserverWhenTheViewIsLost) {
  RestartFixture fixture;
  ASSERT_TRUE(fixture.window) << fixture.errors();
  std::optional<std::uint32_t> before;
  for (int failure = 1; failure <= 2; ++failure) {
    ASSERT_TRUE(fixture.shownAnew(before)) << "the page was not shown before failure " << failure;
    before = fixture.lastColour;
    ASSERT_FALSE(fixture.kill().empty()) << "no web process";
  }
  ASSERT_TRUE(fixture.shownAnew(before)) << "the page was not shown after the second failure";
  ASSERT_FALSE(fixture.kill().empty()) << "no web process";
  // run() returns once the observer has heard that the page is lost.
  EXPECT_EQ(fixture.process.waitForExit(exitWait), 1);
  const std::string errors = fixture.errors();
  EXPECT_EQ(occurrences(errors, "page restarting"), 2u) << errors;
  const size_t lost = errors.find("page lost"), ended = errors.find("the view is lost");
  ASSERT_NE(lost, std::string::npos) << errors;
  ASSERT_NE(ended, std::string::npos) << errors;
  EXPECT_LT(lost, ended) << "the observer heard of the lost page after run() returned";
}

} // namespace
} // namespace tovmere::test
