// The desktop's Next and Previous on the real window: playerctl steps
// through the page's quick presets, the media controls' title follows, and
// what is heard follows the new mix while a session plays on.
#include "audio_measure.h"
#include "child_process.h"
#include "expected_sound.h"
#include "program_environment.h"
#include "program_page.h"
#include "session_bus.h"
#include "sound_server.h"
#include "x11_probe.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <csignal>
#include <iostream>
#include <map>
#include <regex>
#include <thread>

namespace tovmere::test {
namespace {

using namespace std::chrono_literals;

const std::string player = "org.mpris.MediaPlayer2.tovmere";
const std::string playerPath = "/org/mpris/MediaPlayer2";
const std::string playerInterface = "org.mpris.MediaPlayer2.Player";

// The titles the player announced, in order, as dbus-monitor printed its
// PropertiesChanged signals.
std::vector<std::string> announcedTitles(const std::string &signals) {
  static const std::regex title(R"re(string "xesam:title"\s*variant\s*string "([^"]*)")re");
  std::vector<std::string> titles;
  const std::string text = readFile(signals);
  for (auto match = std::sregex_iterator(text.begin(), text.end(), title);
       match != std::sregex_iterator(); ++match)
    titles.push_back((*match)[1]);
  return titles;
}

// dbus-monitor printing the PropertiesChanged signals on the bus to a file.
ChildProcess propertyMonitor(const SessionBus &bus, const std::string &signals) {
  return ChildProcess(
      {"/bin/sh", "-c",
       "exec dbus-monitor --address \"$0\" "
       "\"type='signal',interface='org.freedesktop.DBus.Properties',member='PropertiesChanged'\" "
       "> \"$1\"",
       bus.address(), signals},
      {}, signals + ".stderr");
}

// The values of CanGoNext the player announced, in order.
std::vector<std::string> announcedCanGoNext(const std::string &signals) {
  static const std::regex canGoNext(R"re(string "CanGoNext"\s*variant\s*boolean (\w+))re");
  std::vector<std::string> values;
  const std::string text = readFile(signals);
  for (auto match = std::sregex_iterator(text.begin(), text.end(), canGoNext);
       match != std::sregex_iterator(); ++match)
    values.push_back((*match)[1]);
  return values;
}

// The loudness of a stretch of sound, block by block: each block's RMS over
// both channels, for the blocks clear of dropouts.
std::vector<double> blockLevels(const Stereo &sound, std::chrono::milliseconds block) {
  const size_t frames = Recording::framesIn(block);
  std::vector<double> levels;
  for (const size_t first : clearBlocks(sound, frames, dropoutMargin)) {
    const Stereo part = sound.slice(first, frames);
    levels.push_back(std::sqrt((std::pow(rms(part.left), 2) + std::pow(rms(part.right), 2)) / 2));
  }
  return levels;
}

// How far the loudest block stands above the quietest over six seconds: a
// steady noise stays within a few percent (brown noise, whose samples are
// correlated, spreads by about 3.4 % in blocks of 500 ms), while surf swells
// from 0.3 to 1 of its peak once in its 12-second loop, so that any six
// seconds of it span a factor of at least 1.8.
constexpr std::chrono::milliseconds levelBlock{500};
constexpr std::chrono::seconds swellSpan{6};
constexpr double steadySpread = 1.3;
constexpr double swellSpread = 1.6;

double spread(const std::vector<double> &levels) {
  const auto [low, high] = std::minmax_element(levels.begin(), levels.end());
  return *low > 0 ? *high / *low : 0;
}

// One program for the whole suite, on a session bus of the tests' own and
// playing to the tests' sound server; its tests run in order.
class MixSteps : public testing::Test {
protected:
  static void SetUpTestSuite() {
    bus_ = new SessionBus();
    if (!bus_->started() || !soundServer().ready())
      return;
    program_ = new ProgramOnBus(*bus_, "mix-steps", soundServer().clientEnvironment());
    x11_ = new X11Probe();
    if (x11_->connected())
      window_ = x11_->waitForWindow("tovmere", windowWait).value_or(0);
    drawn_ = window_ && program_->appears() &&
             eventually([] { return program_->title() == "Your own mix"; }, changeWait);
  }
  static void TearDownTestSuite() {
    delete program_;
    delete x11_;
    delete bus_;
  }
  void SetUp() override {
    ASSERT_TRUE(bus_->started()) << "no session bus";
    ASSERT_TRUE(soundServer().ready()) << "the sound server did not start";
    ASSERT_TRUE(drawn_) << "the program did not come up; stderr:\n"
                        << (program_ ? program_->errors() : "");
  }

  static std::string mpris(const std::string &property) {
    return bus_->property(player, playerPath, playerInterface, property).value_or("(none)");
  }
  // A step by the media controls, and the title it gives.
  static testing::AssertionResult steps(const std::string &command, const std::string &title) {
    program_->command(command);
    if (eventually([&] { return program_->title() == title; }, changeWait))
      return testing::AssertionSuccess();
    return testing::AssertionFailure() << "\"" << command << "\" gave the title \""
                                       << program_->title() << "\", not \"" << title << "\"";
  }

  static inline SessionBus *bus_ = nullptr;
  static inline ProgramOnBus *program_ = nullptr;
  static inline X11Probe *x11_ = nullptr;
  static inline Window window_ = 0;
  static inline bool drawn_ = false;
};

TEST_F(MixSteps, PreviousFromTheOwnMixGivesPowerNapAndNextWrapsToFocus) {
  EXPECT_EQ(mpris("CanGoNext"), "true");
  EXPECT_EQ(mpris("CanGoPrevious"), "true");
  EXPECT_TRUE(steps("previous", "Power nap"));
  EXPECT_TRUE(steps("next", "Focus"));
  EXPECT_EQ(program_->status(), "Stopped") << "a step alone plays nothing";
}

TEST_F(MixSteps, NextFourTimesFromFocusComesBackToFocusTitledEachMixInTurn) {
  ASSERT_EQ(program_->title(), "Focus");
  const std::string signals = artifact("mix-steps-signals.txt");
  ChildProcess monitor = propertyMonitor(*bus_, signals);
  std::this_thread::sleep_for(1s);
  const std::vector<std::string> turn = {"Unwind", "Meditation", "Power nap", "Focus"};
  for (const std::string &title : turn)
    ASSERT_TRUE(steps("next", title));
  // Each title was announced as it came, not only there to be read.
  EXPECT_TRUE(eventually([&] { return announcedTitles(signals) == turn; }, changeWait))
      << "announced titles:\n"
      << readFile(signals);
  EXPECT_EQ(program_->status(), "Stopped");
}

TEST_F(MixSteps, WhilePlayingWhatIsHeardFollowsTheNewMix) {
  ASSERT_EQ(program_->title(), "Focus");
  Recording recording(soundServer(), artifact("mix-steps.raw"));
  ASSERT_TRUE(recording.started()) << "the sink's monitor cannot be recorded";
  const std::optional<size_t> heard = playAndListen(recording, [] { program_->command("play"); });
  ASSERT_TRUE(heard) << "nothing was heard after Play";
  ASSERT_TRUE(program_->reaches("Playing"));

  // Focus: brown noise at Ambience 85, binaural tones at 12 %, steady.
  const size_t focusFrom = *heard + Recording::framesIn(settling);
  const size_t span = Recording::framesIn(swellSpan);
  ASSERT_TRUE(recording.waitForFrames(focusFrom + span, measuringLimit));
  const std::vector<double> focus = blockLevels(recording.read(focusFrom, span), levelBlock);
  ASSERT_GE(focus.size(), 8u) << "dropouts left too little whole sound";
  const Expected expected = expectedFor({.volume = 20, .binaural = 12, .ambience = 85});
  double mean = 0;
  for (const double level : focus)
    mean += level / static_cast<double>(focus.size());
  std::cout << "[ steps    ] Focus: RMS " << mean << " (expected " << expected.rms[0]
            << "), spread " << spread(focus) << std::endl;
  EXPECT_NEAR(mean, expected.rms[0], levelTolerance * expected.rms[0]) << "not Focus's level";
  EXPECT_LT(spread(focus), steadySpread) << "Focus's brown noise is not steady";

  // Unwind: surf, which swells; the session plays on. The page makes the
  // new background before it shows the new mix name, so the surf is heard
  // from the title on, after its crossfade.
  ASSERT_TRUE(steps("next", "Unwind"));
  const size_t unwindFrom = recording.frames() + Recording::framesIn(settling);
  EXPECT_EQ(program_->status(), "Playing") << "the step stopped the session";
  ASSERT_TRUE(recording.waitForFrames(unwindFrom + span, measuringLimit));
  const std::vector<double> unwind = blockLevels(recording.read(unwindFrom, span), levelBlock);
  ASSERT_GE(unwind.size(), 8u) << "dropouts left too little whole sound";
  std::cout << "[ steps    ] Unwind: spread " << spread(unwind) << std::endl;
  EXPECT_GT(spread(unwind), swellSpread) << "no surf swell was heard after the step";
  EXPECT_EQ(program_->status(), "Playing");
}

TEST_F(MixSteps, APausedSessionStaysPaused) {
  ASSERT_EQ(program_->status(), "Playing");
  program_->command("pause");
  ASSERT_TRUE(program_->reaches("Paused"));
  EXPECT_TRUE(steps("next", "Meditation"));
  EXPECT_TRUE(steps("previous", "Unwind"));
  std::this_thread::sleep_for(2s);
  EXPECT_EQ(program_->status(), "Paused") << "a step resumed the session";
  // Silent, as a paused session is.
  Recording recording(soundServer(), artifact("mix-steps-paused.raw"));
  ASSERT_TRUE(recording.started());
  ASSERT_TRUE(recording.waitForFrames(Recording::framesIn(1s), 30s));
  EXPECT_FALSE(sounds(recording.read(0, Recording::framesIn(1s)))) << "the paused session sounds";
  program_->command("play");
  EXPECT_TRUE(program_->reaches("Playing")) << "the session does not resume after the steps";
}

// The page starts afresh after its web process died: Next and Previous are
// not offered until it is back, given the mix it showed, from which Next
// then steps on.
TEST_F(MixSteps, NotOfferedWhileThePageStartsAfresh) {
  const std::map<std::string, std::string> nextOf = {{"Focus", "Unwind"},
                                                     {"Unwind", "Meditation"},
                                                     {"Meditation", "Power nap"},
                                                     {"Power nap", "Focus"},
                                                     {"Your own mix", "Focus"}};
  const std::string before = program_->title();
  ASSERT_TRUE(nextOf.contains(before)) << before;
  const std::string signals = artifact("mix-steps-restart-signals.txt");
  ChildProcess monitor = propertyMonitor(*bus_, signals);
  std::this_thread::sleep_for(1s);
  ASSERT_FALSE(signalWebProcesses(program_->process(), SIGKILL).empty())
      << "no web process below the program";
  program_->command("next"); // while the page is gone, or once it is noticed
  const std::vector<std::string> offered = {"false", "true"};
  EXPECT_TRUE(eventually([&] { return announcedCanGoNext(signals) == offered; }, changeWait))
      << "CanGoNext announced:\n"
      << readFile(signals);
  EXPECT_EQ(mpris("CanGoPrevious"), "true");
  EXPECT_TRUE(eventually([&] { return program_->title() == before; }, 60s))
      << "the page did not come back with its mix; the title is " << program_->title();
  std::this_thread::sleep_for(1s);
  EXPECT_EQ(program_->title(), before) << "a step from before the page came back";
  EXPECT_TRUE(steps("next", nextOf.at(before)));
}

} // namespace
} // namespace tovmere::test
