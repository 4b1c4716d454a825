// The Linux window left to play through a night, under Xvfb: in a desktop
// session of the tests' own (a private session bus with a stand-in for the
// desktop's screensaver), heard through the private sound server. While the
// screensaver is on, the page sees itself hidden and its waves rest, and the
// sound plays on at its level; the sound settings show the stream as
// tovmere's; nothing light is drawn before the page; a whole session prints
// nothing on the terminal.
#include "audio_measure.h"
#include "child_process.h"
#include "expected_sound.h"
#include "page_pixels.h"
#include "program_environment.h"
#include "program_page.h"
#include "session_bus.h"
#include "sound_server.h"
#include "x11_probe.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <iostream>
#include <map>
#include <memory>
#include <sstream>
#include <thread>

namespace tovmere::test {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

constexpr std::uint32_t accent = 0xcbff92;
// How soon the page hears that the screensaver came on or went off.
constexpr auto toldWithin = 1s;

const std::string standIn = "org.tovmere.StandIn";
const std::string standInPath = "/org/tovmere/StandIn";

std::map<std::string, std::string> soundEnvironment() { return soundServer().clientEnvironment(); }

// Relative luminance (0 black to 1 white) of an sRGB pixel.
double luminance(std::uint32_t pixel) {
  const auto linear = [](std::uint32_t channel) {
    const double c = channel / 255.0;
    return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
  };
  return 0.2126 * linear(pixel >> 16 & 0xff) + 0.7152 * linear(pixel >> 8 & 0xff) +
         0.0722 * linear(pixel & 0xff);
}

double brightest(const Image &image) {
  double most = 0;
  for (std::uint32_t pixel : image.pixels)
    most = std::max(most, luminance(pixel));
  return most;
}

// The share of pixels at least as bright as `bound`.
double lightShare(const Image &image, double bound) {
  size_t light = 0;
  for (std::uint32_t pixel : image.pixels)
    light += luminance(pixel) >= bound;
  return image.pixels.empty() ? 1 : static_cast<double>(light) / image.pixels.size();
}

// Whether the waves are drawn anew: two shots a moment apart differ in a band
// of rows.
bool wavesMove(X11Probe &x11, Window window) {
  for (int attempt = 0; attempt < 10; ++attempt) {
    const Image before = x11.capture(window);
    std::this_thread::sleep_for(300ms);
    if (changedBand(before, x11.capture(window), 20))
      return true;
  }
  return false;
}

std::string freshFile(const std::string &path) {
  std::filesystem::remove(path);
  return path;
}

// The desktop session fixture showing the real page, on a bus and heard; it
// logs each visibilityState the page goes through.
class NightProgram {
public:
  NightProgram(SessionBus &bus, const std::string &name)
      : log_(freshFile(artifact(name + ".visibility"))),
        program_(bus, name, soundEnvironment(), {TOVMERE_DESKTOP_FIXTURE, TOVMERE_PAGE, log_}) {
    if (x11_.connected())
      window_ = x11_.waitForWindow("tovmere", windowWait).value_or(0);
  }
  ~NightProgram() {
    if (window_)
      x11_.requestClose(window_);
    program_.process().waitForExit(exitWait);
  }

  ProgramOnBus &program() { return program_; }
  X11Probe &x11() { return x11_; }
  Window window() const { return window_; }

  std::vector<std::string> visibility() const {
    std::vector<std::string> states;
    std::istringstream lines(readFile(log_));
    for (std::string line; std::getline(lines, line);)
      states.push_back(line);
    return states;
  }
  std::string lastVisibility() const {
    const auto states = visibility();
    return states.empty() ? "" : states.back();
  }
  // How long the page took to report the state, from now; nothing if it did
  // not within the generous wait.
  std::optional<Clock::duration> timeUntil(const std::string &state) const {
    const auto start = Clock::now();
    if (!eventually([&] { return lastVisibility() == state; }, changeWait))
      return std::nullopt;
    const auto took = Clock::now() - start;
    std::cout << "[ told     ] " << state << " within "
              << std::chrono::duration_cast<std::chrono::milliseconds>(took).count() << " ms\n";
    return took;
  }

  // Plays through the media controls, and waits until the sound is heard.
  bool play(const Recording &recording) {
    if (!program_.appears())
      return false;
    return playAndListen(recording, [&] { program_.command("play"); }) &&
           program_.reaches("Playing");
  }

private:
  std::string log_;
  ProgramOnBus program_;
  X11Probe x11_;
  Window window_ = 0;
};

std::string history(const std::vector<std::string> &states) {
  std::string text;
  for (const auto &state : states)
    text += state + " ";
  return text;
}

// The level of the default mix, heard from `from` on for two seconds.
void expectHeardAtItsLevel(const Recording &recording, size_t from, const char *when) {
  const std::optional<SteadySound> steady = steadySound(recording, from, true);
  ASSERT_TRUE(steady) << when << ": the recording stopped, or dropouts left too little sound";
  const Expected expected = expectedFor(Mix{});
  const double left = rms(steady->sound.left);
  const double right = rms(steady->sound.right);
  std::cout << "[ heard    ] " << when << ": RMS " << left << ", " << right << " (expected "
            << expected.rms[0] << ")\n";
  EXPECT_NEAR(left, expected.rms[0], levelTolerance * expected.rms[0]) << when;
  EXPECT_NEAR(right, expected.rms[1], levelTolerance * expected.rms[1]) << when;
}

// Lines of the program's own, or of anything about the screensaver's
// services, in its stderr.
bool saysAnythingOfTheScreenSaver(const std::string &errors) {
  return errors.find("tovmere:") != std::string::npos ||
         errors.find("ScreenSaver") != std::string::npos ||
         errors.find("portal") != std::string::npos;
}

// ---------------------------------------------------------------------------
struct Announcer {
  const char *name;    // the test's name
  const char *service; // desktop_stand_in.py's
  // The real screensaver, started on the test's bus in the stand-in's
  // place where it is here (setup.sh fetches MATE's), and the name it owns.
  std::vector<std::string> real = {};
  const char *realName = nullptr;
};
void PrintTo(const Announcer &announcer, std::ostream *out) { *out << announcer.name; }

// The real screensaver of the announcer, on the bus and owning its name
// (with the settings schema of MATE's session, which MATE's reads); nothing
// where it is not here or did not come up.
std::unique_ptr<ChildProcess> startReal(SessionBus &bus, const Announcer &announcer) {
  if (announcer.real.empty() || !std::filesystem::exists(announcer.real[0]))
    return nullptr;
  auto real = std::make_unique<ChildProcess>(
      announcer.real,
      std::map<std::string, std::string>{{"DBUS_SESSION_BUS_ADDRESS", bus.address()},
                                         {"GSETTINGS_BACKEND", "memory"},
                                         {"GSETTINGS_SCHEMA_DIR", TOVMERE_MATE "/schemas"}},
      artifact(std::string("screensaver-") + announcer.name + "-real.stderr"));
  const bool owned = eventually(
      [&] {
        return bus.run({"gdbus", "call", "--session", "--dest", "org.freedesktop.DBus",
                        "--object-path", "/org/freedesktop/DBus", "--method",
                        "org.freedesktop.DBus.NameHasOwner", announcer.realName}) == "(true,)";
      },
      30s);
  if (!owned)
    return nullptr;
  std::cout << "[ real     ] " << announcer.real[0] << " owns " << announcer.realName << std::endl;
  return real;
}

class ScreenSaver : public testing::TestWithParam<Announcer> {};

TEST_P(ScreenSaver, ThePageRestsWhileItIsOnAndTheSoundPlaysOn) {
  SessionBus bus;
  ASSERT_TRUE(bus.started()) << "no session bus";
  const std::unique_ptr<ChildProcess> real = startReal(bus, GetParam());
  std::map<std::string, std::string> standInEnvironment;
  if (real)
    standInEnvironment["TOVMERE_REAL_SERVICES"] = GetParam().service;
  else if (!GetParam().real.empty())
    std::cout << "[ real     ] no real " << GetParam().real[0] << ": the stand-in serves"
              << std::endl;
  DesktopStandIn desktop(bus, {GetParam().service}, standInEnvironment);
  ASSERT_TRUE(desktop.ready()) << "the desktop's stand-in did not start";
  ASSERT_TRUE(soundServer().ready()) << "the sound server did not start";
  NightProgram night(bus, std::string("screensaver-") + GetParam().name);
  ASSERT_NE(night.window(), 0u) << night.program().errors();
  ASSERT_TRUE(night.timeUntil("visible")) << history(night.visibility());
  Recording recording(soundServer(),
                      artifact(std::string("screensaver-") + GetParam().name + ".raw"));
  ASSERT_TRUE(night.play(recording)) << "nothing was heard after Play";
  EXPECT_TRUE(wavesMove(night.x11(), night.window())) << "the waves do not move while seen";

  size_t from = recording.frames();
  ASSERT_TRUE(bus.call(standIn, standInPath, standIn, "ScreenSaverOn"));
  const auto hidden = night.timeUntil("hidden");
  ASSERT_TRUE(hidden) << "the page never saw itself hidden: " << history(night.visibility());
  EXPECT_LE(*hidden, toldWithin) << "the page was told late";
  expectHeardAtItsLevel(recording, from, "while the screensaver is on");
  EXPECT_EQ(night.lastVisibility(), "hidden") << history(night.visibility());

  from = recording.frames();
  ASSERT_TRUE(bus.call(standIn, standInPath, standIn, "ScreenSaverOff"));
  const auto shown = night.timeUntil("visible");
  ASSERT_TRUE(shown) << "the page never saw itself shown again: " << history(night.visibility());
  EXPECT_LE(*shown, toldWithin) << "the page was told late";
  EXPECT_TRUE(wavesMove(night.x11(), night.window())) << "the waves do not move again";
  expectHeardAtItsLevel(recording, from, "after the screensaver");
  EXPECT_EQ(history(night.visibility()), "visible hidden visible ");
  EXPECT_FALSE(saysAnythingOfTheScreenSaver(night.program().errors())) << night.program().errors();
}

INSTANTIATE_TEST_SUITE_P(
    Desktops, ScreenSaver,
    testing::Values(Announcer{"Gnome", "gnome-screensaver"},
                    Announcer{"Freedesktop", "freedesktop-screensaver"},
                    Announcer{"Xfce", "xfce-screensaver"},
                    Announcer{"Mate",
                              "mate-screensaver",
                              {TOVMERE_MATE "/mate-screensaver", "--no-daemon"},
                              "org.mate.ScreenSaver"},
                    Announcer{"Cinnamon", "cinnamon-screensaver"}, Announcer{"Portal", "portal"}),
    [](const testing::TestParamInfo<Announcer> &info) { return std::string(info.param.name); });

TEST(ScreenSaverAtStart, AlreadyOnThePageStartsHiddenAndIsShownWhenItGoes) {
  SessionBus bus;
  ASSERT_TRUE(bus.started()) << "no session bus";
  DesktopStandIn desktop(bus, {"gnome-screensaver", "screensaver-on"});
  ASSERT_TRUE(desktop.ready()) << "the desktop's stand-in did not start";
  NightProgram night(bus, "screensaver-at-start");
  ASSERT_NE(night.window(), 0u) << night.program().errors();
  ASSERT_TRUE(night.timeUntil("hidden")) << history(night.visibility());
  // It stays so: nothing else changed it.
  std::this_thread::sleep_for(1s);
  EXPECT_EQ(night.lastVisibility(), "hidden");
  ASSERT_TRUE(bus.call(standIn, standInPath, standIn, "ScreenSaverOff"));
  const auto shown = night.timeUntil("visible");
  ASSERT_TRUE(shown) << history(night.visibility());
  EXPECT_LE(*shown, toldWithin);
  EXPECT_TRUE(wavesMove(night.x11(), night.window())) << "the waves do not move once shown";
}

// Before the session ends, the portal asks its monitors (session-state 2,
// "query end") and waits a second for each answer.
TEST(PortalQueryEnd, IsAnsweredWithinASecond) {
  SessionBus bus;
  ASSERT_TRUE(bus.started()) << "no session bus";
  DesktopStandIn desktop(bus, {"portal"});
  ASSERT_TRUE(desktop.ready()) << "the desktop's stand-in did not start";
  NightProgram night(bus, "portal-query-end");
  ASSERT_NE(night.window(), 0u) << night.program().errors();
  ASSERT_TRUE(night.timeUntil("visible"));
  ASSERT_TRUE(eventually([&] { return desktop.calls("CreateMonitor").size() == 1; }, changeWait))
      << "no monitor was made";
  const std::string session = desktop.calls("CreateMonitor")[0].back();
  const auto asked = Clock::now();
  ASSERT_TRUE(bus.call(standIn, standInPath, standIn, "QueryEnd"));
  ASSERT_TRUE(eventually([&] { return !desktop.calls("QueryEndResponse").empty(); }, changeWait))
      << "the query went unanswered";
  const auto took = Clock::now() - asked;
  std::cout << "[ answered ] within "
            << std::chrono::duration_cast<std::chrono::milliseconds>(took).count() << " ms\n";
  EXPECT_LE(took, toldWithin) << "answered after the portal stopped waiting";
  EXPECT_EQ(desktop.calls("QueryEndResponse"),
            (std::vector<std::vector<std::string>>{{"QueryEndResponse", session}}));
  EXPECT_EQ(history(night.visibility()), "visible ") << "the query changed what the page sees";
}

// The stand-in then offers none of the screensaver's announcers.
TEST(NoScreenSaver, ThePageStaysShownAndNothingIsSaid) {
  SessionBus bus;
  ASSERT_TRUE(bus.started()) << "no session bus";
  DesktopStandIn desktop(bus, {"session-manager"});
  ASSERT_TRUE(desktop.ready()) << "the desktop's stand-in did not start";
  NightProgram night(bus, "no-screensaver");
  ASSERT_NE(night.window(), 0u) << night.program().errors();
  ASSERT_TRUE(night.timeUntil("visible"));
  bus.call(standIn, standInPath, standIn, "ScreenSaverOn"); // announced by nobody
  std::this_thread::sleep_for(2s);
  EXPECT_EQ(history(night.visibility()), "visible ");
  EXPECT_TRUE(wavesMove(night.x11(), night.window()));
  EXPECT_FALSE(saysAnythingOfTheScreenSaver(night.program().errors())) << night.program().errors();
}

// GNOME's screensaver installed, but no GNOME Shell, as on another desktop
// of a machine that has GNOME too: the program leaves the service unstarted,
// which would only pass on a screen shield that is not there, and stay.
TEST(GnomeScreenSaverWithoutTheShell, IsLeftUnstarted) {
  const std::string service = "/usr/share/dbus-1/services/org.gnome.ScreenSaver.service";
  if (!std::filesystem::exists(service))
    GTEST_SKIP() << "GNOME Shell's screensaver service is not installed";
  SessionBus bus({service});
  ASSERT_TRUE(bus.started()) << "no session bus";
  DesktopStandIn desktop(bus, {"session-manager"});
  ASSERT_TRUE(desktop.ready()) << "the desktop's stand-in did not start";
  NightProgram night(bus, "gnome-screensaver-without-shell");
  ASSERT_NE(night.window(), 0u) << night.program().errors();
  ASSERT_TRUE(night.timeUntil("visible"));
  std::this_thread::sleep_for(2s);
  const auto listed = bus.run({"gdbus", "call", "--session", "--dest", "org.freedesktop.DBus",
                               "--object-path", "/org/freedesktop/DBus", "--method",
                               "org.freedesktop.DBus.NameHasOwner", "org.gnome.ScreenSaver"});
  EXPECT_EQ(listed, "(false,)") << "the program started GNOME's screensaver without the Shell";
  EXPECT_EQ(history(night.visibility()), "visible ");
}

// A screensaver service that ends and comes back, on again: each one is
// followed, and one that goes counts as off.
TEST(RestartedScreenSaver, IsFollowedEachTimeItComesAndSaysNothing) {
  SessionBus bus;
  ASSERT_TRUE(bus.started()) << "no session bus";
  auto desktop =
      std::make_unique<DesktopStandIn>(bus, std::vector<std::string>{"freedesktop-screensaver"});
  ASSERT_TRUE(desktop->ready()) << "the desktop's stand-in did not start";
  NightProgram night(bus, "screensaver-restarted");
  ASSERT_NE(night.window(), 0u) << night.program().errors();
  ASSERT_TRUE(night.timeUntil("visible"));
  ASSERT_TRUE(bus.call(standIn, standInPath, standIn, "ScreenSaverOn"));
  ASSERT_TRUE(night.timeUntil("hidden")) << history(night.visibility());

  desktop.reset();
  EXPECT_TRUE(night.timeUntil("visible")) << "a screensaver that left still hides the page";
  desktop = std::make_unique<DesktopStandIn>(
      bus, std::vector<std::string>{"freedesktop-screensaver", "screensaver-on"});
  ASSERT_TRUE(desktop->ready());
  EXPECT_TRUE(night.timeUntil("hidden")) << "the service that came back was not read";
  ASSERT_TRUE(bus.call(standIn, standInPath, standIn, "ScreenSaverOff"));
  EXPECT_TRUE(night.timeUntil("visible"));
  EXPECT_EQ(history(night.visibility()), "visible hidden visible hidden visible ");
  EXPECT_FALSE(saysAnythingOfTheScreenSaver(night.program().errors())) << night.program().errors();
}

// ---------------------------------------------------------------------------
// The real program, started as a user's session starts it.

// The standard output of a command run with more variables; nothing when
// it could not run.
std::optional<std::string> output(const std::vector<std::string> &command,
                                  const std::map<std::string, std::string> &environment) {
  std::string line = "env";
  for (const auto &[name, value] : environment)
    line += " '" + name + "=" + value + "'";
  for (const auto &word : command)
    line += " '" + word + "'";
  FILE *pipe = popen(line.c_str(), "r");
  if (!pipe)
    return std::nullopt;
  std::string text;
  char buffer[4096];
  for (size_t n; (n = fread(buffer, 1, sizeof buffer, pipe)) > 0;)
    text.append(buffer, n);
  return pclose(pipe) == 0 ? std::optional(text) : std::nullopt;
}

// The properties of each stream playing to the sound server, by key.
std::vector<std::map<std::string, std::string>> playingStreams() {
  std::vector<std::map<std::string, std::string>> streams;
  std::istringstream lines(
      output({TOVMERE_PACTL, "list", "sink-inputs"}, soundEnvironment()).value_or(""));
  for (std::string line; std::getline(lines, line);) {
    if (line.rfind("Sink Input #", 0) == 0) {
      streams.emplace_back();
      continue;
    }
    const size_t equals = line.find(" = \"");
    if (streams.empty() || equals == std::string::npos || line.back() != '"')
      continue;
    const size_t start = line.find_first_not_of("\t ");
    streams.back()[line.substr(start, equals - start)] =
        line.substr(equals + 4, line.size() - equals - 5);
  }
  return streams;
}

TEST(SoundSettings, ShowTheStreamAsTovmereWithItsIcon) {
  SessionBus bus;
  ASSERT_TRUE(bus.started()) << "no session bus";
  ASSERT_TRUE(soundServer().ready()) << "the sound server did not start";
  ProgramOnBus program(bus, "sound-settings", soundEnvironment());
  Recording recording(soundServer(), artifact("sound-settings.raw"));
  ASSERT_TRUE(program.appears()) << program.errors();
  ASSERT_TRUE(playAndListen(recording, [&] { program.command("play"); }))
      << "nothing was heard after Play";
  const auto streams = playingStreams();
  ASSERT_EQ(streams.size(), 1u) << "one stream plays";
  const auto &stream = streams.front();
  const auto property = [&](const std::string &key) {
    const auto found = stream.find(key);
    return found == stream.end() ? std::string("(none)") : found->second;
  };
  EXPECT_EQ(property("application.name"), "tovmere");
  EXPECT_EQ(property("application.icon_name"), "org.tovmere.Tovmere");
  EXPECT_EQ(property("application.id"), "org.tovmere.Tovmere");
  EXPECT_EQ(property("application.process.binary"), "WebKitWebProcess");
  program.command("stop");
}

// A whole session, as a user goes through it: start, play, a preset, pause,
// stop, close. Nothing of it reaches the terminal.
TEST(QuietSession, AWholeSessionPrintsNothing) {
  SessionBus bus;
  ASSERT_TRUE(bus.started()) << "no session bus";
  DesktopStandIn desktop(bus, {"session-manager", "gnome-screensaver"});
  ASSERT_TRUE(desktop.ready()) << "the desktop's stand-in did not start";
  ASSERT_TRUE(soundServer().ready()) << "the sound server did not start";
  ProgramOnBus program(bus, "quiet-session", soundEnvironment());
  X11Probe x11;
  ASSERT_TRUE(x11.connected());
  const Window window = x11.waitForWindow("tovmere", windowWait).value_or(0);
  ASSERT_NE(window, 0u) << program.errors();
  x11.focus(window);
  ProgramPage page(x11, window);
  ASSERT_TRUE(page.waitUntilDrawn(windowWait)) << "the page was not drawn";
  Recording recording(soundServer(), artifact("quiet-session.raw"));
  ASSERT_TRUE(program.appears());

  ASSERT_TRUE(playAndListen(recording, [&] {
    page.clickTransport();
    page.movePointerAway();
  }));
  ASSERT_TRUE(program.reaches("Playing"));
  // From the transport button, past Stop and the three knobs, to the
  // program's list: the next preset.
  page.pressKey("Tab", 5);
  page.pressKey("Down");
  EXPECT_TRUE(eventually([&] { return program.title() == "Focus"; }, changeWait))
      << "the preset was not chosen: " << program.title();
  program.command("pause");
  ASSERT_TRUE(program.reaches("Paused"));
  program.command("play");
  ASSERT_TRUE(program.reaches("Playing"));
  program.command("stop");
  ASSERT_TRUE(program.reaches("Stopped"));
  x11.requestClose(window);
  ASSERT_EQ(program.process().waitForExit(exitWait), 0);
  EXPECT_EQ(program.errors(), "");
}

// The first frames of the window, shot every 50 ms from the start until the
// page is drawn: none has anything light in it. Then a list's popup is dark
// too.
TEST(DarkStart, NothingLightIsDrawnBeforeThePageAndTheListsAreDark) {
  constexpr double lightBound = 0.25;
  const std::string home = makeTemporaryFolder("tovmere-home-");
  X11Probe x11;
  ASSERT_TRUE(x11.connected());
  ChildProcess program({TOVMERE_PROGRAM}, freshHome(home), artifact("dark-start.stderr"));
  Window window = 0;
  int frames = 0;
  double darkest = 0; // of the frames' brightest pixels, the brightest
  const auto deadline = Clock::now() + windowWait;
  for (bool drawn = false; !drawn && Clock::now() < deadline;) {
    std::this_thread::sleep_for(50ms);
    if (!window) {
      for (const Window candidate : x11.viewableTopLevels())
        if (x11.title(candidate) == "tovmere")
          window = candidate;
      if (!window)
        continue;
    }
    const Image shot = x11.capture(window);
    if (shot.pixels.empty())
      continue;
    drawn = solidBlock(shot, accent, 24, 80, 25).has_value();
    if (drawn)
      break;
    ++frames;
    const double most = brightest(shot);
    darkest = std::max(darkest, most);
    if (most >= lightBound) {
      savePng(shot, artifact("dark-start-light-frame.png"));
      ADD_FAILURE() << "frame " << frames << " has a pixel of luminance " << most;
      break;
    }
  }
  std::cout << "[ frames   ] " << frames << " before the page, brightest luminance " << darkest
            << "\n";
  ASSERT_NE(window, 0u) << readFile(artifact("dark-start.stderr"));
  EXPECT_GT(frames, 0) << "no frame was shot before the page was drawn";

  // The program's list, below the transport button at the window's size.
  x11.focus(window);
  ProgramPage page(x11, window);
  ASSERT_TRUE(page.waitUntilDrawn(windowWait));
  const Rect play = page.playButton();
  const Rect frame = x11.geometry(window);
  const Image beneath = x11.capture(window);
  x11.click(frame.x + play.x + 200, frame.y + play.y + play.height + 122, 1);
  Window popup = 0;
  eventually(
      [&] {
        for (const Window candidate : x11.viewableTopLevels())
          if (candidate != window)
            popup = candidate;
        return popup != 0;
      },
      changeWait);
  ASSERT_NE(popup, 0u) << "no list popped up";
  std::this_thread::sleep_for(1s); // drawn by then
  const Image list = x11.capture(popup);
  savePng(list, artifact("dark-start-list.png"));
  // Drawn: it is not the page's picture that was there before.
  const Rect place = x11.geometry(popup);
  int covered = 0;
  for (int y = 0; y < list.height; ++y)
    for (int x = 0; x < list.width; ++x) {
      const int pageX = place.x - frame.x + x;
      const int pageY = place.y - frame.y + y;
      covered += pageX >= 0 && pageY >= 0 && pageX < beneath.width && pageY < beneath.height &&
                 !closeTo(list.at(x, y), beneath.at(pageX, pageY), 8);
    }
  EXPECT_GT(covered, list.width * list.height / 4) << "the list was not drawn";
  // Its text is light; its ground is dark.
  EXPECT_LT(lightShare(list, lightBound), 0.2) << "the list is light";
  page.pressKey("Escape");
  x11.requestClose(window);
  program.waitForExit(exitWait);
  std::filesystem::remove_all(home);
}

} // namespace
} // namespace tovmere::test
