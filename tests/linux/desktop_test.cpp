// The Linux program in a desktop session, under Xvfb: a session bus of the
// tests' own, playerctl as the desktop's media controls, and a stand-in for
// the desktop's service that keeps the computer awake.
#include "child_process.h"
#include "page_pixels.h"
#include "program_environment.h"
#include "program_page.h"
#include "runtime_message.h"
#include "session_bus.h"
#include "sound_server.h"
#include "x11_probe.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <iostream>
#include <sstream>
#include <thread>

namespace tovmere::test {
namespace {

using namespace std::chrono_literals;

constexpr std::uint32_t accent = 0xcbff92;
const std::string reason = "Playing a sound session";
constexpr char suspendOnly[] = "4"; // the suspend flag alone; idle would be 8

const std::string player = "org.mpris.MediaPlayer2.tovmere";
const std::string playerPath = "/org/mpris/MediaPlayer2";
const std::string rootInterface = "org.mpris.MediaPlayer2";
const std::string playerInterface = "org.mpris.MediaPlayer2.Player";

using Calls = std::vector<std::vector<std::string>>;

int meterPixels(X11Probe &x11, Window window) { return litMeterPixels(x11.capture(window)); }

// ---------------------------------------------------------------------------
// One program for the whole suite, with GNOME's session manager standing
// by; its tests run in order and the last one closes it.
class MediaControls : public testing::Test {
protected:
  static void SetUpTestSuite() {
    bus_ = new SessionBus();
    if (!bus_->started())
      return;
    desktop_ = new DesktopStandIn(*bus_, {"session-manager"});
    if (!desktop_->ready())
      return;
    program_ = new ProgramOnBus(*bus_, "desktop-program");
    x11_ = new X11Probe();
    if (x11_->connected())
      window_ = x11_->waitForWindow("tovmere", windowWait).value_or(0);
    program_->appears();
  }
  static void TearDownTestSuite() {
    delete program_;
    delete x11_;
    delete desktop_;
    delete bus_;
  }
  void SetUp() override {
    ASSERT_TRUE(bus_->started()) << "no session bus";
    ASSERT_TRUE(desktop_ && desktop_->ready()) << "the desktop's stand-in did not start";
    ASSERT_TRUE(x11_ && x11_->connected()) << "no X display to test on";
    ASSERT_NE(window_, 0u) << "no window titled \"tovmere\" appeared; stderr:\n"
                           << program_->errors();
  }

  static Calls inhibitCalls() { return desktop_->inhibitCalls(); }
  // Waits until the stand-in has heard this many calls.
  static Calls callsOnceThere(size_t count) { return desktop_->callsOnceThere(count); }
  static std::string mpris(const std::string &interface, const std::string &property) {
    return bus_->property(player, playerPath, interface, property).value_or("(none)");
  }

  static inline SessionBus *bus_ = nullptr;
  static inline DesktopStandIn *desktop_ = nullptr;
  static inline ProgramOnBus *program_ = nullptr;
  static inline X11Probe *x11_ = nullptr;
  static inline Window window_ = 0;
};

TEST_F(MediaControls, ShowOneTovmerePlayerWithItsNameAndEntryStoppedAtFirst) {
  // WebKit's own player would join it once sound plays; a later test looks
  // again then.
  EXPECT_EQ(program_->players(), std::vector<std::string>{"tovmere"});
  EXPECT_EQ(mpris(rootInterface, "Identity"), "tovmere");
  EXPECT_EQ(mpris(rootInterface, "DesktopEntry"), "org.tovmere.Tovmere");
  EXPECT_EQ(mpris(rootInterface, "CanRaise"), "true");
  EXPECT_EQ(mpris(rootInterface, "CanQuit"), "true") << "Quit closes the window";
  EXPECT_EQ(mpris(playerInterface, "CanSeek"), "false");
  // Next and Previous change the mix while the page is shown.
  for (const char *can : {"CanGoNext", "CanGoPrevious"})
    EXPECT_EQ(mpris(playerInterface, can), "true") << can;
  EXPECT_EQ(program_->status(), "Stopped");
  // The title comes once the page has loaded.
  EXPECT_TRUE(eventually([] { return program_->title() == "Your own mix"; }, changeWait))
      << "the title is " << program_->title();
  EXPECT_EQ(program_->status(), "Stopped");
  EXPECT_EQ(inhibitCalls(), Calls{}) << "a request before anything played";
}

TEST_F(MediaControls, RaiseBringsTheWindowForward) {
  // Without a window manager, GTK gives a presented window the focus
  // itself. (This runs before any click or key: GTK stamps its focus
  // request with the time of the user's last input, which the X server
  // would find older than the test's own focus change.)
  x11_->focus(0);
  ASSERT_TRUE(eventually([] { return x11_->focused() == 0; }, changeWait));
  EXPECT_TRUE(bus_->call(player, playerPath, rootInterface, "Raise"));
  EXPECT_TRUE(eventually([] { return x11_->focused() == window_; }, changeWait))
      << "the window did not take the focus";
}

TEST_F(MediaControls, TheTitleIsTheMixNameThePageShows) {
  // The quick presets come first in the page's keyboard order.
  x11_->focus(window_);
  x11_->pressKey("Tab");
  x11_->pressKey("space");
  EXPECT_TRUE(eventually([] { return program_->title() == "Focus"; }, changeWait))
      << "the title stayed " << program_->title();
  EXPECT_EQ(program_->status(), "Stopped") << "a preset alone plays nothing";
}

TEST_F(MediaControls, PlayPauseStartsASessionThatKeepsTheComputerAwake) {
  ASSERT_EQ(meterPixels(*x11_, window_), 0) << "the meter shows a level before anything plays";
  program_->command("play-pause");
  EXPECT_TRUE(program_->reaches("Playing"));
  EXPECT_TRUE(eventually([] { return meterPixels(*x11_, window_) > 20; }, changeWait))
      << "the level meter stayed empty";
  const Calls calls = callsOnceThere(1);
  ASSERT_EQ(calls.size(), 1u);
  ASSERT_EQ(calls[0].size(), 6u);
  EXPECT_EQ(calls[0][0], "Inhibit");
  EXPECT_EQ(calls[0][1], "org.tovmere.Tovmere");
  EXPECT_NE(calls[0][2], "0") << "the request names no window";
  EXPECT_EQ(calls[0][3], reason);
  EXPECT_EQ(calls[0][4], suspendOnly);
  // Sound plays now, so WebKit's own player would be there too.
  EXPECT_EQ(program_->players(), std::vector<std::string>{"tovmere"});
}

TEST_F(MediaControls, PlayAndPauseOnlyActWhenTheyChangeSomething) {
  ASSERT_EQ(program_->status(), "Playing");
  program_->command("play");
  std::this_thread::sleep_for(2s);
  EXPECT_EQ(program_->status(), "Playing") << "Play while playing paused";
  EXPECT_EQ(inhibitCalls().size(), 1u);

  program_->command("pause");
  EXPECT_TRUE(program_->reaches("Paused"));
  Calls calls = callsOnceThere(2);
  ASSERT_EQ(calls.size(), 2u);
  EXPECT_EQ(calls[1], (std::vector<std::string>{"Uninhibit", calls[0][5]}));

  program_->command("pause");
  std::this_thread::sleep_for(2s);
  EXPECT_EQ(program_->status(), "Paused") << "Pause while paused resumed";
  EXPECT_EQ(inhibitCalls().size(), 2u);

  program_->command("play");
  EXPECT_TRUE(program_->reaches("Playing"));
  calls = callsOnceThere(3);
  ASSERT_EQ(calls.size(), 3u);
  EXPECT_EQ(calls[2][0], "Inhibit");
}

TEST_F(MediaControls, FollowAClickOnTheTransportButton) {
  ASSERT_EQ(program_->status(), "Playing");
  const Rect window = x11_->geometry(window_);
  const std::optional<Rect> button = solidBlock(x11_->capture(window_), accent, 24, 80, 25);
  ASSERT_TRUE(button) << "no transport button to press";
  x11_->click(window.x + button->x + button->width / 2, window.y + button->y + button->height / 2,
              1);
  EXPECT_TRUE(program_->reaches("Paused"));
  const Calls calls = callsOnceThere(4);
  ASSERT_EQ(calls.size(), 4u);
  EXPECT_EQ(calls[3], (std::vector<std::string>{"Uninhibit", calls[2][5]}));
}

TEST_F(MediaControls, StopEndsTheSessionAndPlayStartsAFreshOne) {
  program_->command("stop");
  EXPECT_TRUE(program_->reaches("Stopped"));
  EXPECT_EQ(inhibitCalls().size(), 4u) << "nothing was held while paused";
  program_->command("play");
  EXPECT_TRUE(program_->reaches("Playing"));
  program_->command("stop");
  EXPECT_TRUE(program_->reaches("Stopped"));
  const Calls calls = callsOnceThere(6);
  ASSERT_EQ(calls.size(), 6u);
  EXPECT_EQ(calls[4][0], "Inhibit");
  EXPECT_EQ(calls[5], (std::vector<std::string>{"Uninhibit", calls[4][5]}));
  EXPECT_TRUE(eventually([] { return meterPixels(*x11_, window_) == 0; }, changeWait))
      << "the meter still shows a level";
}

TEST_F(MediaControls, ClosingTheWindowWhilePlayingReleasesTheRequest) {
  program_->command("play-pause");
  ASSERT_TRUE(program_->reaches("Playing"));
  ASSERT_EQ(callsOnceThere(7).size(), 7u);
  x11_->requestClose(window_);
  const std::optional<int> status = program_->process().waitForExit(exitWait);
  ASSERT_TRUE(status) << "the program did not end after its window was closed";
  EXPECT_EQ(*status, 0) << program_->errors();
  const Calls calls = inhibitCalls();
  ASSERT_EQ(calls.size(), 8u);
  EXPECT_EQ(calls[7], (std::vector<std::string>{"Uninhibit", calls[6][5]}));
  EXPECT_EQ(program_->players(), std::vector<std::string>{});
}

// ---------------------------------------------------------------------------
// The two services a desktop offers for the request: GNOME's session
// manager, and the desktop portal (KDE and others). GTK takes the session
// manager when both are there.
struct Service {
  const char *name;
  std::vector<std::string> held; // the request: method, then arguments; "*" for any
  // Its release, from the request as it was heard (with the cookie answered).
  std::vector<std::string> (*releaseOf)(const std::vector<std::string> &held);
};

void PrintTo(const Service &service, std::ostream *out) { *out << service.name; }

// Whether a call has the fields of the pattern, "*" matching any field.
bool matches(const std::vector<std::string> &call, const std::vector<std::string> &pattern) {
  if (call.size() != pattern.size())
    return false;
  for (size_t i = 0; i < call.size(); ++i)
    if (pattern[i] != "*" && call[i] != pattern[i])
      return false;
  return true;
}

std::string joined(const std::vector<std::string> &fields) {
  std::string text;
  for (const std::string &field : fields)
    text += (text.empty() ? "" : " | ") + field;
  return text;
}

// The session manager hears the window's X id and answers a cookie, which
// the release gives back.
const Service sessionManager{
    "session-manager",
    {"Inhibit", "org.tovmere.Tovmere", "*", reason, suspendOnly, "*"},
    [](const std::vector<std::string> &held) {
      return std::vector<std::string>{"Uninhibit", held.size() == 6 ? held[5] : "?"};
    }};
const Service portal{
    "portal", {"Inhibit", "", reason, suspendOnly}, [](const std::vector<std::string> &) {
      return std::vector<std::string>{"Close", "request"};
    }};

// What a real session manager holds: whether it keeps the computer from
// suspending now, as it tells its own settings and the Shell. Nothing beside
// a stand-in, whose record is all there is.
std::optional<bool> suspendHeldBy(SessionBus &bus, const Service &service) {
  if (service.name != std::string("session-manager") || !realDesktop().serves(service.name))
    return std::nullopt;
  const auto answer = bus.run({"gdbus", "call", "--session", "--dest", "org.gnome.SessionManager",
                               "--object-path", "/org/gnome/SessionManager", "--method",
                               "org.gnome.SessionManager.IsInhibited", suspendOnly});
  return answer == "(true,)";
}

std::string serviceName(const Service &service) {
  return service.name == std::string("portal") ? "Portal" : "SessionManager";
}

class SuspendInhibit : public testing::TestWithParam<Service> {};

TEST_P(SuspendInhibit, IsHeldExactlyWhileTheSessionPlays) {
  const Service &service = GetParam();
  DesktopOnBus session({service.name}, std::string("desktop-") + service.name);
  ASSERT_TRUE(session.bus.started());
  ASSERT_TRUE(session.desktopReady);
  ProgramOnBus &program = session.program;
  ASSERT_TRUE(program.appears()) << program.errors();

  program.command("play-pause");
  ASSERT_TRUE(program.reaches("Playing"));
  Calls calls = session.desktop.callsOnceThere(1);
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_TRUE(matches(calls[0], service.held)) << joined(calls[0]);
  if (const auto held = suspendHeldBy(session.bus, service))
    EXPECT_TRUE(*held) << "the desktop's session manager does not hold suspend";

  program.command("pause");
  ASSERT_TRUE(program.reaches("Paused"));
  calls = session.desktop.callsOnceThere(2);
  ASSERT_EQ(calls.size(), 2u);
  EXPECT_EQ(calls[1], service.releaseOf(calls[0]));
  if (const auto held = suspendHeldBy(session.bus, service))
    EXPECT_FALSE(*held) << "the desktop's session manager still holds suspend";

  EXPECT_TRUE(session.bus.call(player, playerPath, rootInterface, "Quit"));
  EXPECT_EQ(program.process().waitForExit(exitWait), 0) << program.errors();
}

INSTANTIATE_TEST_SUITE_P(DesktopServices, SuspendInhibit, testing::Values(sessionManager, portal),
                         [](const testing::TestParamInfo<Service> &info) {
                           return serviceName(info.param);
                         });

// A web process that fails, dead or hung, takes the sound with it until the
// page is back: the session's request is released meanwhile, and the page
// that comes back plays the preset on by itself and holds a new one.
class FailingSession : public testing::TestWithParam<std::tuple<Service, WebProcessFailure>> {};

TEST_P(FailingSession, TheRequestIsReleasedAndHeldAgainAsTheSessionPlaysOn) {
  const auto &[service, failure] = GetParam();
  const std::string name = std::string("desktop-") + failure.name + "-" + service.name;
  ProgramUnderX session({service.name}, name, soundServer().clientEnvironment());
  ASSERT_TRUE(session.started());
  ProgramOnBus &program = session.program;
  // A preset first, which the page that comes back is given again.
  session.x11.focus(*session.window);
  session.x11.pressKey("Tab");
  session.x11.pressKey("space");
  ASSERT_TRUE(eventually([&] { return program.title() == "Focus"; }, changeWait));
  program.command("play-pause");
  ASSERT_TRUE(program.reaches("Playing"));
  ASSERT_EQ(session.desktop.callsOnceThere(1).size(), 1u);
  Recording recording(soundServer(), artifact(name + ".raw"));
  ASSERT_TRUE(recording.started()) << "the sink's monitor cannot be recorded";

  ASSERT_FALSE(signalWebProcesses(program.process(), failure.signal).empty())
      << "no web process below the program";
  const auto failed = std::chrono::steady_clock::now();
  Calls calls = session.desktop.callsOnceThere(2);
  const double seconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - failed).count();
  ASSERT_EQ(calls.size(), 2u) << "the failed session's request was not released";
  EXPECT_EQ(calls[1], service.releaseOf(calls[0])) << "the failed session's request is still held";
  std::cout << "[ desktop  ] " << service.name << ": released " << seconds << " s after the "
            << failure.name << " web process failed" << std::endl;
  EXPECT_LT(seconds, std::chrono::duration<double>(failure.noticedWithin + 5s).count())
      << "the program took long to hear of the failure";
  const size_t released = recording.frames();

  EXPECT_TRUE(firstBlock(recording, released, 100ms, sounds, 60s))
      << "nothing was heard after the failure; stderr:\n"
      << program.errors();
  EXPECT_TRUE(program.reaches("Playing"));
  EXPECT_EQ(program.title(), "Focus") << "the page came back without its preset";
  calls = session.desktop.callsOnceThere(3);
  ASSERT_EQ(calls.size(), 3u);
  EXPECT_TRUE(matches(calls[2], service.held)) << joined(calls[2]);

  EXPECT_TRUE(session.bus.call(player, playerPath, rootInterface, "Quit"));
  EXPECT_EQ(program.process().waitForExit(exitWait), 0) << program.errors();
}

// Every service for a dead process; a hung one takes the same path once
// noticed.
INSTANTIATE_TEST_SUITE_P(
    DesktopServices, FailingSession,
    testing::Values(std::tuple(sessionManager, webProcessKilled),
                    std::tuple(portal, webProcessKilled),
                    std::tuple(sessionManager, webProcessStopped)),
    [](const testing::TestParamInfo<std::tuple<Service, WebProcessFailure>> &info) {
      return serviceName(std::get<0>(info.param)) + std::get<1>(info.param).name;
    });

// When the web process fails again and again, the program gives up its view
// and says so in a message box, which may stay open for long: the desktop
// hears that the session is over before that, the media controls offer no
// player that cannot play, and a second start brings the message forward.
TEST(LostView, TheSessionEndsBeforeTheMessageWhichASecondStartBringsForward) {
  ProgramUnderX session({"session-manager"}, "desktop-lost");
  ASSERT_TRUE(session.started());
  ProgramOnBus &program = session.program;
  DesktopStandIn &desktop = session.desktop;
  X11Probe &x11 = session.x11;
  const Window window = *session.window;
  const std::string webBus =
      webProcessEnvironment(program.process())["DBUS_SESSION_BUS_ADDRESS"].substr(
          std::strlen("unix:path="));
  ASSERT_TRUE(std::filesystem::is_socket(webBus)) << "the web processes have no bus of their own";

  // Two failures while playing, each recovered: the release of the request
  // shows that the program heard of the failure, a new one that the page
  // came back and plays on.
  const auto first = std::chrono::steady_clock::now();
  program.command("play-pause");
  for (int failure = 1; failure <= 2; ++failure) {
    ASSERT_TRUE(program.reaches("Playing")) << "failure " << failure;
    ASSERT_EQ(desktop.callsOnceThere(2 * failure - 1).size(), 2u * failure - 1)
        << "failure " << failure;
    ASSERT_FALSE(killWebProcesses(program.process()).empty()) << "no web process";
    ASSERT_EQ(desktop.callsOnceThere(2 * failure).size(), 2u * failure) << "failure " << failure;
  }
  ASSERT_TRUE(program.reaches("Playing"));
  ASSERT_EQ(desktop.callsOnceThere(5).size(), 5u);
  ASSERT_LT(std::chrono::steady_clock::now() - first, 50s)
      << "recovering took so long that a third failure would not fall within the minute";

  ASSERT_FALSE(killWebProcesses(program.process()).empty()) << "no web process";
  const auto released = [&] {
    const Calls calls = desktop.inhibitCalls();
    return calls.size() == 6 && calls[5] == std::vector<std::string>{"Uninhibit", calls[4][5]};
  };
  std::optional<Window> box;
  bool releasedFirst = false;
  ASSERT_TRUE(eventually(
      [&] {
        releasedFirst = released();
        for (Window shown : x11.viewableTopLevels())
          if (shown != window && x11.title(shown) == "tovmere")
            box = shown;
        return box.has_value();
      },
      30s))
      << "no message box; stderr:\n"
      << program.errors();
  std::cout << "[ desktop  ] the request was released "
            << (releasedFirst ? "before the message box showed" : "once the message box showed")
            << std::endl;
  EXPECT_TRUE(eventually(released, changeWait))
      << "the request is held while the message shows: " << desktop.inhibitCalls().size()
      << " calls";
  EXPECT_EQ(program.players(), std::vector<std::string>{})
      << "the media controls offer a player while no page runs";
  EXPECT_FALSE(std::filesystem::exists(webBus)) << "the web processes' bus outlived the view";
  EXPECT_FALSE(program.process().waitForExit(0ms)) << "the program ended before the box was closed";
  EXPECT_NE(program.errors().find(viewLostMessage()), std::string::npos) << program.errors();

  x11.focus(0);
  ProgramOnBus second(session.bus, "desktop-lost-second");
  EXPECT_EQ(second.process().waitForExit(exitWait), 0) << second.errors();
  EXPECT_TRUE(eventually([&] { return x11.focused() == *box; }, changeWait))
      << "the second start did not bring the message forward";
  EXPECT_FALSE(program.process().waitForExit(0ms)) << "the second start ended the program";
  x11.requestClose(*box);
  EXPECT_EQ(program.process().waitForExit(exitWait), 1);
}

// ---------------------------------------------------------------------------

TEST(OneInstance, ASecondStartBringsTheFirstWindowForwardAndEnds) {
  SessionBus bus;
  ASSERT_TRUE(bus.started());
  ProgramOnBus first(bus, "desktop-first");
  X11Probe x11;
  ASSERT_TRUE(x11.connected());
  const std::optional<Window> window = x11.waitForWindow("tovmere", windowWait);
  ASSERT_TRUE(window) << first.errors();
  ASSERT_TRUE(first.appears());
  first.command("play-pause");
  ASSERT_TRUE(first.reaches("Playing"));
  x11.focus(0);

  ProgramOnBus second(bus, "desktop-second");
  size_t mostWindows = 0;
  std::optional<int> status;
  eventually(
      [&] {
        size_t windows = 0;
        for (Window shown : x11.viewableTopLevels())
          windows += x11.title(shown) == "tovmere";
        mostWindows = std::max(mostWindows, windows);
        return (status = second.process().waitForExit(0ms)).has_value();
      },
      exitWait);
  ASSERT_TRUE(status) << "the second start did not end";
  EXPECT_EQ(*status, 0) << second.errors();
  EXPECT_EQ(mostWindows, 1u) << "a second window opened";
  EXPECT_TRUE(eventually([&] { return x11.focused() == *window; }, changeWait))
      << "the first window was not brought forward";
  // One player, still playing: nothing of the second start sounds.
  EXPECT_EQ(first.players(), std::vector<std::string>{"tovmere"});
  EXPECT_EQ(first.status(), "Playing");

  x11.requestClose(*window);
  EXPECT_EQ(first.process().waitForExit(exitWait), 0) << first.errors();
}

// What the real page cannot be made to show quickly (a session that ends, a
// Stop that fails), shown by a transport of the tests' own with the page's
// ids and texts (fixtures/transport.html), under the same desktop session.
TEST(TransportFixture, AnEndedSessionStopsAndAFailedStopChangesNothing) {
  DesktopOnBus session({"session-manager"}, "desktop-fixture", {},
                       {TOVMERE_DESKTOP_FIXTURE, TOVMERE_FIXTURES "/transport.html"});
  ASSERT_TRUE(session.bus.started());
  ASSERT_TRUE(session.desktopReady);
  ProgramOnBus &fixture = session.program;
  ASSERT_TRUE(fixture.appears()) << fixture.errors();
  EXPECT_EQ(fixture.status(), "Stopped") << "the page's own script reached the host";
  EXPECT_EQ(fixture.title(), "Your own mix");
  const auto callsOnceThere = [&](size_t count) { return session.desktop.callsOnceThere(count); };

  fixture.command("play-pause");
  EXPECT_TRUE(fixture.reaches("Playing"));
  // The first session ends by itself 2 s later.
  EXPECT_TRUE(fixture.reaches("Stopped"));
  Calls calls = callsOnceThere(2);
  ASSERT_EQ(calls.size(), 2u);
  EXPECT_EQ(calls[0][0], "Inhibit");
  EXPECT_EQ(calls[1], (std::vector<std::string>{"Uninhibit", calls[0][5]}));

  // Play after the end plays again; then a pause, and a Stop that fails.
  fixture.command("play");
  EXPECT_TRUE(fixture.reaches("Playing"));
  fixture.command("pause");
  EXPECT_TRUE(fixture.reaches("Paused"));
  fixture.command("stop");
  std::this_thread::sleep_for(2s);
  EXPECT_EQ(fixture.status(), "Paused") << "a failed Stop ended the session";
  fixture.command("stop");
  EXPECT_TRUE(fixture.reaches("Stopped"));
  calls = callsOnceThere(4);
  EXPECT_EQ(calls.size(), 4u) << "something was held after the pause";
}

TEST(NoSessionBus, TheProgramStartsAloneAsBefore) {
  // A bus whose address leads nowhere; the window tests run with none at all.
  X11Probe x11;
  ASSERT_TRUE(x11.connected());
  const std::string home = makeTemporaryFolder("tovmere-home-");
  auto environment = freshHome(home);
  environment["DBUS_SESSION_BUS_ADDRESS"] = "unix:path=" + home + "/no-bus";
  const std::string stderrPath = artifact("desktop-no-bus.stderr");
  ChildProcess program({TOVMERE_PROGRAM}, environment, stderrPath);
  const std::optional<Window> window = x11.waitForWindow("tovmere", windowWait);
  ASSERT_TRUE(window) << readFile(stderrPath);
  x11.requestClose(*window);
  EXPECT_EQ(program.waitForExit(exitWait), 0) << readFile(stderrPath);
  std::filesystem::remove_all(home);
}

} // namespace
} // namespace tovmere::test
