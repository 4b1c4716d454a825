// The Linux program in desktop sessions that behave as the real ones do,
// where a stand-in that answers as expected would hide a fault: Xfce's
// session manager, which has no Inhibit, beside its power manager; a session
// manager that never answers; the window's application properties; the
// media controls' volume, rate and metadata (KDE's applet and KDE Connect
// write the volume); the token a launcher gives; and a short screen with a
// panel under a window manager that honours the program's position.
#include "audio_measure.h"
#include "child_process.h"
#include "expected_sound.h"
#include "page_pixels.h"
#include "program_environment.h"
#include "program_page.h"
#include "session_bus.h"
#include "sound_server.h"
#include "x11_desktop.h"
#include "x11_probe.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <iostream>
#include <thread>

namespace tovmere::test {
namespace {

using namespace std::chrono_literals;
using Calls = std::vector<std::vector<std::string>>;

const std::string reason = "Playing a sound session";
const std::string applicationId = "org.tovmere.Tovmere";
const std::string player = "org.mpris.MediaPlayer2.tovmere";
const std::string playerPath = "/org/mpris/MediaPlayer2";
const std::string rootInterface = "org.mpris.MediaPlayer2";
const std::string playerInterface = "org.mpris.MediaPlayer2.Player";
constexpr std::uint32_t accent = 0xcbff92;

// A text property of an X window as xprop reads it: the quoted value of
// `NAME(TYPE) = "value"`, or the rest of the line after ": " or " = ";
// empty when the window has none.
std::string xprop(SessionBus &bus, Window window, const std::string &property) {
  const std::string line = bus.run({"xprop", "-id", std::to_string(window), property}).value_or("");
  if (line.find("not found") != std::string::npos || line.find("no such atom") != std::string::npos)
    return "";
  const size_t quote = line.find('"');
  if (quote != std::string::npos && line.back() == '"')
    return line.substr(quote + 1, line.size() - quote - 2);
  const size_t hash = line.find("# ");
  return hash == std::string::npos ? "" : line.substr(hash + 2);
}

// The program in a desktop session of the tests' own, its page drawn.
testing::AssertionResult drawn(ProgramUnderX &session, std::optional<ProgramPage> &page) {
  const testing::AssertionResult started = session.started();
  if (!started)
    return started;
  page.emplace(session.x11, *session.window);
  if (!page->waitUntilDrawn(windowWait))
    return testing::AssertionFailure() << "the page was not drawn";
  return testing::AssertionSuccess();
}

// ---------------------------------------------------------------------------
// Xfce: xfce4-session 4.18 owns its name but has no Inhibit; Xfce's power
// manager serves org.freedesktop.PowerManagement.Inhibit. Beside a real Xfce
// (with-xfce.sh) both are the real ones.

// What the real power manager holds, as its own settings dialog reads it:
// the applications now keeping the computer awake. Nothing beside a stand-in.
std::optional<std::string> powerManagerInhibitors(SessionBus &bus) {
  if (!realDesktop().serves("power-management"))
    return std::nullopt;
  return bus
      .run({"gdbus", "call", "--session", "--dest", "org.freedesktop.PowerManagement",
            "--object-path", "/org/freedesktop/PowerManagement/Inhibit", "--method",
            "org.freedesktop.PowerManagement.Inhibit.GetInhibitors"})
      .value_or("(no answer)");
}

TEST(XfceDesktop, ThePowerManagerHoldsSuspendExactlyWhileASessionPlays) {
  DesktopOnBus session({"xfce-session-manager", "power-management"}, "desktop-xfce");
  ASSERT_TRUE(session.bus.started());
  ASSERT_TRUE(session.desktopReady);
  ProgramOnBus &program = session.program;
  ASSERT_TRUE(program.appears()) << program.errors();
  const auto calls = [&](size_t count) { return session.desktop.callsOnceThere(count); };

  program.command("play-pause");
  ASSERT_TRUE(program.reaches("Playing"));
  Calls heard = calls(1);
  ASSERT_EQ(heard.size(), 1u) << "nothing keeps the computer awake while a session plays";
  ASSERT_EQ(heard[0].size(), 4u);
  EXPECT_EQ(heard[0][0], "Inhibit");
  EXPECT_EQ(heard[0][1], "tovmere");
  EXPECT_EQ(heard[0][2], reason);
  if (const auto inhibitors = powerManagerInhibitors(session.bus))
    EXPECT_EQ(*inhibitors, "(['tovmere'],)");

  program.command("pause");
  ASSERT_TRUE(program.reaches("Paused"));
  heard = calls(2);
  ASSERT_EQ(heard.size(), 2u);
  EXPECT_EQ(heard[1], (std::vector<std::string>{"UnInhibit", heard[0][3]}));
  if (const auto inhibitors = powerManagerInhibitors(session.bus))
    EXPECT_EQ(*inhibitors, "(@as [],)");

  program.command("play");
  ASSERT_TRUE(program.reaches("Playing"));
  program.command("stop");
  ASSERT_TRUE(program.reaches("Stopped"));
  heard = calls(4);
  ASSERT_EQ(heard.size(), 4u);
  EXPECT_EQ(heard[2][0], "Inhibit");
  EXPECT_EQ(heard[3], (std::vector<std::string>{"UnInhibit", heard[2][3]}));

  EXPECT_TRUE(session.bus.call(player, playerPath, rootInterface, "Quit"));
  EXPECT_EQ(program.process().waitForExit(exitWait), 0) << program.errors();
  EXPECT_EQ(session.desktop.inhibitCalls().size(), 4u) << "a request after the session ended";
}

// ---------------------------------------------------------------------------
// A session manager that takes the request and never answers it.

TEST(HungSessionManager, TheWindowStillAnswersClicks) {
  ProgramUnderX session({"hung-session-manager"}, "desktop-hung");
  std::optional<ProgramPage> page;
  ASSERT_TRUE(drawn(session, page));
  ProgramOnBus &program = session.program;

  page->clickTransport();
  page->movePointerAway();
  ASSERT_TRUE(program.reaches("Playing"));
  const Calls asked = session.desktop.callsOnceThere(1);
  ASSERT_EQ(asked.size(), 1u) << "the session manager was not asked";
  EXPECT_EQ(asked[0][0], "Inhibit");

  // The request hangs, and the window goes on as before.
  page->clickTransport();
  page->movePointerAway();
  EXPECT_TRUE(program.reaches("Paused")) << "the click on \"Pause session\" was not handled";
  page->clickTransport();
  page->movePointerAway();
  EXPECT_TRUE(program.reaches("Playing")) << "the click on \"Play session\" was not handled";

  EXPECT_TRUE(session.bus.call(player, playerPath, rootInterface, "Quit"));
  EXPECT_EQ(program.process().waitForExit(exitWait), 0) << program.errors();
}

// ---------------------------------------------------------------------------
// What GTK tells the desktop of the window's application, on X11: a desktop
// matches the window to the running application with them (GNOME Shell, and
// KDE's task manager through the desktop entry's SingleMainWindow).

TEST(ApplicationProperties, AreOnTheWindowFromItsFirstAppearance) {
  SessionBus bus;
  ASSERT_TRUE(bus.started());
  ProgramOnBus program(bus, "desktop-properties");
  X11Probe x11;
  X11Desktop desktop; // inside its frame, under a real desktop's window manager
  ASSERT_TRUE(x11.connected() && desktop.connected());
  const std::optional<Window> window = desktop.waitForClient("tovmere", windowWait);
  ASSERT_TRUE(window) << program.errors();

  EXPECT_EQ(xprop(bus, *window, "_GTK_APPLICATION_ID"), applicationId);
  EXPECT_EQ(xprop(bus, *window, "_GTK_APPLICATION_OBJECT_PATH"), "/org/tovmere/Tovmere");
  std::string owner = bus.run({"dbus-send", "--session", "--print-reply=literal",
                               "--dest=org.freedesktop.DBus", "/org/freedesktop/DBus",
                               "org.freedesktop.DBus.GetNameOwner", "string:" + applicationId})
                          .value_or("");
  owner.erase(0, owner.find_first_not_of(' '));
  EXPECT_FALSE(owner.empty()) << "the application id is not on the bus";
  EXPECT_EQ(xprop(bus, *window, "_GTK_UNIQUE_BUS_NAME"), owner);

  x11.requestClose(*window);
  EXPECT_EQ(program.process().waitForExit(exitWait), 0) << program.errors();
}

// ---------------------------------------------------------------------------
// The media controls' volume is the page's Volume knob, both ways; its rate
// is 1, and 0 pauses; the metadata name the artist and, once tovmere is
// installed, its icon. One program, hearing it, with its icon installed in a
// data folder of the tests' own; the tests run in order.

class DesktopVolume : public testing::Test {
protected:
  static void SetUpTestSuite() {
    share_ = makeTemporaryFolder("tovmere-share-");
    icon_ = share_ + "/icons/hicolor/256x256/apps/" + applicationId + ".png";
    std::filesystem::create_directories(std::filesystem::path(icon_).parent_path());
    std::filesystem::copy_file(TOVMERE_RESOURCES "/icon-256.png", icon_);
    bus_ = new SessionBus();
    if (!bus_->started() || !soundServer().ready())
      return;
    auto environment = soundServer().clientEnvironment();
    environment["XDG_DATA_DIRS"] = share_ + ":/usr/share";
    program_ = new ProgramOnBus(*bus_, "desktop-volume", environment);
    x11_ = new X11Probe();
    if (x11_->connected())
      window_ = x11_->waitForWindow("tovmere", windowWait).value_or(0);
    page_ = new ProgramPage(*x11_, window_);
    drawn_ = window_ && page_->waitUntilDrawn(windowWait) && program_->appears();
  }
  static void TearDownTestSuite() {
    delete page_;
    delete program_;
    delete x11_;
    delete bus_;
    std::filesystem::remove_all(share_);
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
  // The Volume knob's pointer, the first of the three knobs' pointers.
  static std::optional<Stroke> volumePointer() {
    const Image shot = x11_->capture(window_);
    const Rect play = page_->playButton();
    const Rect knobRow{play.x + play.width + 100, play.y - 40, shot.width, play.height + 50};
    std::vector<Stroke> pointers = strokes(shot, knobRow, accent, 90, 12, 200);
    if (pointers.size() != 3)
      return std::nullopt;
    return *std::min_element(pointers.begin(), pointers.end(),
                             [](const Stroke &a, const Stroke &b) { return a.x < b.x; });
  }

  static inline std::string share_, icon_;
  static inline SessionBus *bus_ = nullptr;
  static inline ProgramOnBus *program_ = nullptr;
  static inline X11Probe *x11_ = nullptr;
  static inline Window window_ = 0;
  static inline ProgramPage *page_ = nullptr;
  static inline bool drawn_ = false;
};

TEST_F(DesktopVolume, TheMetadataNameTheArtistAndTheInstalledIcon) {
  EXPECT_EQ(bus_->run({"playerctl", "-p", "tovmere", "metadata", "artist"}), "tovmere");
  EXPECT_EQ(bus_->run({"playerctl", "-p", "tovmere", "metadata", "mpris:artUrl"}),
            "file://" + icon_);
  EXPECT_EQ(mpris("Volume"), "0.20000000000000001") << "the knob starts at 20";
}

TEST_F(DesktopVolume, PlayerctlVolumeTurnsTheKnobAndTheSoundFollowsItsCurve) {
  const std::optional<Stroke> before = volumePointer();
  ASSERT_TRUE(before) << "no knob pointers on the page";
  // At 20 the pointer stands at -81 degrees: nearly level, to the left.
  EXPECT_GT(std::abs(before->axisX), 0.9);

  Recording recording(soundServer(), artifact("desktop-volume.raw"));
  ASSERT_TRUE(recording.started()) << "the sink's monitor cannot be recorded";
  ASSERT_TRUE(playAndListen(recording, [&] {
    page_->clickTransport();
    page_->movePointerAway();
  })) << "nothing was heard after \"Play session\"";
  ASSERT_TRUE(program_->reaches("Playing"));

  const size_t asked = recording.frames();
  ASSERT_TRUE(bus_->run({"playerctl", "-p", "tovmere", "volume", "0.5"}));
  EXPECT_TRUE(eventually([] { return mpris("Volume") == "0.5"; }, changeWait))
      << "the page's knob did not report 50; Volume is " << mpris("Volume");
  // At 50 the pointer stands upright.
  std::optional<Stroke> after;
  EXPECT_TRUE(eventually([&] { return (after = volumePointer()) && std::abs(after->axisX) < 0.15; },
                         changeWait))
      << "the knob's pointer is not upright";

  // Heard: louder by the knob's curve, 0.25 × (50 ÷ 100)² rather than at 20.
  const Expected at20 = expectedFor({.volume = 20});
  const Expected at50 = expectedFor({.volume = 50});
  const double between = std::sqrt(at20.rms[0] * at50.rms[0]);
  const std::optional<size_t> changed = firstBlock(
      recording, asked, 250ms, [&](const Stereo &block) { return rms(block.left) > between; }, 30s);
  ASSERT_TRUE(changed) << "the sound did not grow louder";
  const std::optional<SteadySound> steady = steadySound(recording, *changed, true);
  ASSERT_TRUE(steady) << "the recording stopped, or dropouts left too little whole sound";
  const double levels[2] = {rms(steady->sound.left), rms(steady->sound.right)};
  for (int c = 0; c < 2; ++c) {
    std::cout << "[ desktop  ] Volume 0.5: RMS " << levels[c] << " (expected " << at50.rms[c] << ")"
              << std::endl;
    EXPECT_NEAR(levels[c], at50.rms[c], levelTolerance * at50.rms[c]) << "channel " << c;
  }
}

TEST_F(DesktopVolume, TurningTheKnobChangesTheVolumeAndTheControlsHearOfIt) {
  // The signals the desktop's controls follow, as dbus-monitor prints them.
  const std::string signals = artifact("desktop-volume-signals.txt");
  ChildProcess monitor(
      {"/bin/sh", "-c",
       "exec dbus-monitor --address \"$0\" "
       "\"type='signal',interface='org.freedesktop.DBus.Properties',member='PropertiesChanged'\" "
       "> \"$1\"",
       bus_->address(), signals},
      {}, artifact("desktop-volume-monitor.stderr"));
  std::this_thread::sleep_for(1s);
  // From the transport button: Stop, then Volume; one step up.
  x11_->focus(window_);
  page_->pressKey("Tab", 2);
  page_->pressKey("Up");
  EXPECT_TRUE(eventually([] { return mpris("Volume") == "0.51000000000000001"; }, changeWait))
      << "Volume is " << mpris("Volume");
  EXPECT_TRUE(eventually(
      [&] {
        const std::string text = readFile(signals);
        return text.find("string \"Volume\"") != std::string::npos &&
               text.find("double 0.51") != std::string::npos;
      },
      changeWait))
      << "no PropertiesChanged with the new Volume:\n"
      << readFile(signals);
}

// A volume that is no number is refused, as the interface's arguments are
// checked, rather than taken as silence; one below 0 is 0 (as the interface
// asks) and one above 1 the knob's end.
TEST_F(DesktopVolume, VolumesAtTheEdgesAreRefusedOrKeptInTheKnobsRange) {
  const struct {
    double asked;
    const char *refused; // the error's name; null when taken
    const char *shown;   // the Volume read back
  } cases[] = {
      {std::nan(""), "org.freedesktop.DBus.Error.InvalidArgs", "0.51000000000000001"},
      {HUGE_VAL, "org.freedesktop.DBus.Error.InvalidArgs", "0.51000000000000001"},
      {-HUGE_VAL, "org.freedesktop.DBus.Error.InvalidArgs", "0.51000000000000001"},
      {-0.0, nullptr, "0.0"},
      {1.5, nullptr, "1.0"},
  };
  ASSERT_EQ(mpris("Volume"), "0.51000000000000001") << "as the knob was left";
  for (const auto &edge : cases) {
    std::string refusal;
    const bool taken =
        bus_->setProperty(player, playerPath, playerInterface, "Volume", edge.asked, &refusal);
    if (edge.refused) {
      EXPECT_FALSE(taken) << "a volume of " << edge.asked << " was taken";
      EXPECT_EQ(refusal, edge.refused) << edge.asked;
      std::this_thread::sleep_for(1s);
    } else {
      EXPECT_TRUE(taken) << edge.asked << ": " << refusal;
    }
    EXPECT_TRUE(eventually([&] { return mpris("Volume") == edge.shown; }, changeWait))
        << "after " << edge.asked << " the Volume is " << mpris("Volume");
  }
  EXPECT_EQ(program_->status(), "Playing");
}

// Only 1 is the program's rate; 0, as the interface has it, pauses.
TEST_F(DesktopVolume, TheRateIsOneAndZeroPauses) {
  EXPECT_TRUE(bus_->setProperty(player, playerPath, playerInterface, "Rate", 1.0));
  EXPECT_FALSE(bus_->setProperty(player, playerPath, playerInterface, "Rate", 2.0))
      << "a rate of 2 was taken";
  EXPECT_EQ(program_->status(), "Playing");
  EXPECT_TRUE(bus_->setProperty(player, playerPath, playerInterface, "Rate", 0.0));
  EXPECT_TRUE(program_->reaches("Paused")) << "a rate of 0 did not pause";
  EXPECT_EQ(mpris("Rate"), "1.0");
  EXPECT_EQ(mpris("MinimumRate"), "1.0");
  EXPECT_EQ(mpris("MaximumRate"), "1.0");
}

TEST_F(DesktopVolume, QuitEndsTheProgram) {
  EXPECT_TRUE(bus_->call(player, playerPath, rootInterface, "Quit"));
  EXPECT_EQ(program_->process().waitForExit(exitWait), 0) << program_->errors();
}

// ---------------------------------------------------------------------------
// A launcher's activation token (KDE's on Wayland): GTK 3 reads only
// DESKTOP_STARTUP_ID, as its library loads. On X11 the program shows the
// startup id it holds on its client leader window (_NET_STARTUP_ID).

TEST(ActivationToken, ReachesTheFirstProgramFromItsOwnStartAndFromASecondOne) {
  SessionBus bus;
  ASSERT_TRUE(bus.started());
  X11Probe x11;
  ASSERT_TRUE(x11.connected());
  ProgramOnBus first(bus, "desktop-token-first", {{"XDG_ACTIVATION_TOKEN", "first-start-token"}});
  const std::optional<Window> window = x11.waitForWindow("tovmere", windowWait);
  ASSERT_TRUE(window) << first.errors();
  ASSERT_TRUE(first.appears());
  std::string leader = xprop(bus, *window, "WM_CLIENT_LEADER");
  ASSERT_FALSE(leader.empty()) << "the window names no client leader";
  const auto startupId = [&] {
    return xprop(bus, std::stoul(leader, nullptr, 16), "_NET_STARTUP_ID");
  };
  EXPECT_EQ(startupId(), "first-start-token");
  for (pid_t web : webProcesses(first.process()))
    EXPECT_EQ(readFile("/proc/" + std::to_string(web) + "/environ").find("XDG_ACTIVATION_TOKEN"),
              std::string::npos)
        << "a web process inherited the token";

  x11.focus(0);
  ProgramOnBus second(bus, "desktop-token-second",
                      {{"XDG_ACTIVATION_TOKEN", "second-start-token"}});
  EXPECT_EQ(second.process().waitForExit(exitWait), 0) << second.errors();
  EXPECT_TRUE(eventually([&] { return startupId() == "second-start-token"; }, changeWait))
      << "the first program holds " << startupId();
  EXPECT_TRUE(eventually([&] { return x11.focused() == *window; }, changeWait))
      << "the first window was not brought forward";

  x11.requestClose(*window);
  EXPECT_EQ(first.process().waitForExit(exitWait), 0) << first.errors();
}

// ---------------------------------------------------------------------------
// A 1366 by 768 screen with a 40 pixel panel along its bottom, under openbox,
// which places a window where the program asks, as xfwm4 and KWin do.

TEST(ShortScreen, TheWholeWindowTitleBarIncludedIsInTheWorkArea) {
  X11Probe x11; // also lets windows vanish while they are searched
  X11Desktop desktop;
  ASSERT_TRUE(desktop.connected());
  ChildProcess manager({"/usr/bin/openbox", "--sm-disable"}, {},
                       artifact("short-screen-openbox.stderr"));
  ASSERT_TRUE(eventually([&] { return desktop.windowManagerRuns(); }, changeWait))
      << "openbox did not start";
  // It names itself before it takes over the screen's windows.
  std::this_thread::sleep_for(2s);
  desktop.addBottomPanel(40);
  std::optional<Rect> area;
  ASSERT_TRUE(eventually([&] { return (area = desktop.workArea()) && area->height == 768 - 40; },
                         changeWait))
      << "the window manager did not leave room for the panel: "
      << (area ? std::to_string(area->width) + "x" + std::to_string(area->height) : "none");

  const std::string home = makeTemporaryFolder("tovmere-home-");
  const std::string stderrPath = artifact("short-screen.stderr");
  ChildProcess program({TOVMERE_PROGRAM}, freshHome(home), stderrPath);
  const std::optional<Window> client = desktop.waitForClient("tovmere", windowWait);
  ASSERT_TRUE(client) << readFile(stderrPath);

  Rect frame;
  const auto inside = [&] {
    frame = x11.geometry(desktop.frame(*client));
    return frame.x >= area->x && frame.y >= area->y &&
           frame.x + frame.width <= area->x + area->width &&
           frame.y + frame.height <= area->y + area->height;
  };
  EXPECT_TRUE(eventually(inside, changeWait))
      << "the window's frame is at " << frame.x << "," << frame.y << ", " << frame.width << "x"
      << frame.height << ", past the work area " << area->width << "x" << area->height;
  // Framed, with its title bar above the content; as wide as ever and
  // centred across the screen.
  const Rect content = x11.geometry(*client);
  std::cout << "[ desktop  ] frame " << frame.x << "," << frame.y << " " << frame.width << "x"
            << frame.height << ", content " << content.x << "," << content.y << " " << content.width
            << "x" << content.height << std::endl;
  EXPECT_LT(frame.y, content.y) << "no title bar above the content";
  EXPECT_EQ(content.width, 1000);
  EXPECT_NEAR(frame.x, (area->width - frame.width) / 2, 1);

  x11.requestClose(*client);
  EXPECT_EQ(program.waitForExit(exitWait), 0) << readFile(stderrPath);
  std::filesystem::remove_all(home);
}

} // namespace
} // namespace tovmere::test
