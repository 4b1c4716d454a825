// The program when WebKit's web process fails under it: killed, as an
// out-of-memory kill or an engine crash ends it, or stopped, as a stuck
// driver or a frozen control group leaves it. The window loads its page
// again and plays again, and gives up with a message when the failures come
// too often.
#include "audio_measure.h"
#include "expected_sound.h"
#include "listening.h"
#include "runtime_message.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <iostream>
#include <thread>

namespace tovmere::test {
namespace {

using namespace std::chrono_literals;

// The page as it opens, and the band of rows that moves on its own (the
// waves, above the transport): the start state is the picture outside that
// band. It is read once the page is still but for that band, since a window
// that has just been activated repaints its controls.
struct StartPicture {
  Image shot;
  Rect moving;
};

std::optional<StartPicture> startPicture(X11Probe &x11, Window window, const Rect &playButton) {
  Image last = x11.capture(window);
  int top = last.height, bottom = 0;
  const auto deadline = std::chrono::steady_clock::now() + 60s;
  for (int still = 0; still < 8;) {
    if (std::chrono::steady_clock::now() >= deadline)
      return std::nullopt;
    std::this_thread::sleep_for(250ms);
    const Image next = x11.capture(window);
    const std::optional<Rect> band = changedBand(last, next, 8);
    if (band && band->y + band->height > playButton.y) {
      still = 0, top = next.height, bottom = 0;
    } else {
      ++still;
      if (band)
        top = std::min(top, band->y), bottom = std::max(bottom, band->y + band->height);
    }
    last = next;
  }
  const Rect moving = bottom > top ? Rect{0, top, last.width, bottom - top} : Rect{};
  return StartPicture{last, moving};
}

// Whether the shot shows the page as it opened: outside the moving band at
// most a few pixels differ from the start picture (a pixel of a control's
// edge can come out differently when a text beside it is repainted); a text
// or a button that differs changes hundreds.
bool asItOpened(const StartPicture &start, const Image &shot) {
  const Rect whole{0, 0, shot.width, shot.height};
  const int changed =
      differingPixels(start.shot, shot, whole) - differingPixels(start.shot, shot, start.moving);
  return changed >= 0 && changed <= 16;
}

// Plays (unless the page plays already), makes the web process fail, and
// waits for the start picture to come back; how long that took, or nothing
// if it did not come back.
std::optional<double> playFailAndRecover(ListenedProgram &program, const StartPicture &start,
                                         const WebProcessFailure &failure, const std::string &name,
                                         bool playing) {
  if (!playing) {
    program.page.clickTransport();
    program.page.movePointerAway();
  }
  if (!eventually([&] { return !asItOpened(start, program.x11.capture(program.window)); }, 60s)) {
    ADD_FAILURE() << "the page did not change on \"Play session\"";
    return std::nullopt;
  }
  const std::vector<pid_t> failed = signalWebProcesses(program.process, failure.signal);
  if (failed.empty()) {
    ADD_FAILURE() << "no web process below the program";
    return std::nullopt;
  }
  const auto failedAt = std::chrono::steady_clock::now();
  const auto secondsSince = [&] {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - failedAt).count();
  };
  // Noticed when a new web process comes, back when the page shows.
  std::optional<double> noticed;
  Image shot;
  const bool back = eventually(
      [&] {
        if (!noticed && std::ranges::any_of(webProcesses(program.process), [&](pid_t pid) {
              return !std::ranges::count(failed, pid);
            }))
          noticed = secondsSince();
        shot = program.x11.capture(program.window);
        return asItOpened(start, shot);
      },
      failure.noticedWithin + 60s);
  const double seconds = secondsSince();
  savePng(shot, artifact(name + ".png"));
  if (!back) {
    ADD_FAILURE() << "the page did not come back as it opened; see " << name << ".png";
    return std::nullopt;
  }
  std::cout << "[ recovery ] " << failure.name << ": a new web process "
            << (noticed ? std::to_string(*noticed) + " s" : std::string("(not seen)"))
            << " and the page back as it opened " << seconds << " s after the failure" << std::endl;
  // The failure is noticed in its time, when a new web process starts for
  // the page. Loading the page again then takes about a second, several
  // on a machine that runs other windows at once, so only the noticing is
  // held to a time.
  EXPECT_TRUE(noticed &&
              *noticed < std::chrono::duration<double>(failure.noticedWithin + 2s).count())
      << "no new web process soon enough after the failure";
  const std::vector<pid_t> now = webProcesses(program.process);
  EXPECT_TRUE(std::ranges::any_of(now, [&](pid_t pid) { return !std::ranges::count(failed, pid); }))
      << "the page came back without a new web process";
  // Gone, not just replaced: a stopped process left behind would hold its
  // memory for good.
  for (pid_t pid : failed)
    EXPECT_TRUE(eventually([&] { return processState(pid).value_or('Z') == 'Z'; }, changeWait))
        << "the failed web process " << pid << " still exists";
  for (pid_t pid : now)
    EXPECT_NE(processState(pid), 'T') << "web process " << pid << " is stopped";
  return seconds;
}

class FailingWebProcess : public testing::TestWithParam<WebProcessFailure> {
protected:
  std::string named(const std::string &part) const {
    return std::string("recovery-") + GetParam().name + part;
  }
};

// Two failures are recovered, each while the page plays: the first comes
// back as it opened, silent until "Play session", and then heard as before.
// The third failure within a minute ends in the message.
TEST_P(FailingWebProcess, ThePageOpensAgainTwiceAndAMessageEndsTheThird) {
  const WebProcessFailure &failure = GetParam();
  ListenedProgram program(named(""));
  ASSERT_TRUE(soundServer().ready()) << "the sound server did not start";
  ASSERT_NE(program.window, 0u) << readFile(program.stderrPath);
  ASSERT_TRUE(program.page.waitUntilDrawn(windowWait)) << "the page was not drawn";
  program.page.movePointerAway();
  const std::optional<StartPicture> start =
      startPicture(program.x11, program.window, program.page.playButton());
  ASSERT_TRUE(start) << "more than the waves keeps moving on the page";
  Recording recording(soundServer(), artifact(named(".raw")));
  ASSERT_TRUE(recording.started()) << "the sink's monitor cannot be recorded";

  const auto first = std::chrono::steady_clock::now();
  ASSERT_TRUE(playFailAndRecover(program, *start, failure, named("-back-1"), false));
  const size_t back = recording.frames();
  ASSERT_TRUE(recording.waitForFrames(back + Recording::framesIn(500ms), 30s));
  EXPECT_FALSE(sounds(recording.read(back, Recording::framesIn(500ms))))
      << "sound is heard before \"Play session\"";
  const std::optional<size_t> played = playAndListenAfterBreaking(program.page, recording, [&] {
    program.page.clickTransport();
    program.page.movePointerAway();
  });
  if (!played) {
    // Whether the click was taken tells a lost click from a page that could
    // not start its sound.
    const Image shot = program.x11.capture(program.window);
    savePng(shot, artifact(named("-silent.png")));
    FAIL() << "nothing was heard on \"Play session\" after the recovery; the page "
           << (asItOpened(*start, shot) ? "is still as it opened" : "changed on the click") << " ("
           << named("-silent.png") << "), " << webProcesses(program.process).size()
           << " web process(es); stderr:\n"
           << readFile(program.stderrPath);
  }
  const std::optional<SteadySound> steady = steadySound(recording, *played, true);
  ASSERT_TRUE(steady) << "the recording stopped, or dropouts left too little whole sound";
  const Stereo &sound = steady->sound;
  const Expected expected = expectedFor({});
  EXPECT_NEAR(rms(sound.left), expected.rms[0], levelTolerance * expected.rms[0]);
  EXPECT_NEAR(rms(sound.right), expected.rms[1], levelTolerance * expected.rms[1]);
  std::cout << "[ recovery ] " << failure.name << ": played again: RMS " << rms(sound.left)
            << " left, " << rms(sound.right) << " right" << std::endl;

  ASSERT_TRUE(playFailAndRecover(program, *start, failure, named("-back-2"), true));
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
