// The Linux program on a Wayland display: headless weston (with-weston.sh),
// with a session bus of the tests' own and the hearing tests' sound server.
// There is no outside probe of windows as on X: the program's own Wayland
// requests tell its title and app id, weston's screenshots show what it
// draws, the sound server's sink what it plays, and the desktop's media
// controls press Play and close it.
#include "audio_measure.h"
#include "child_process.h"
#include "expected_sound.h"
#include "page_pixels.h"
#include "program_environment.h"
#include "session_bus.h"
#include "sound_server.h"
#include "x11_probe.h"

#include <gio/gio.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <iostream>
#include <regex>

namespace tovmere::test {
namespace {

using namespace std::chrono_literals;

constexpr std::uint32_t accent = 0xcbff92;

// What weston shows, through its screenshooter, which writes its picture
// into the folder it runs in.
Image screenshot() {
  const std::string folder = makeTemporaryFolder("tovmere-shot-");
  char *argv[] = {const_cast<char *>("weston-screenshooter"), nullptr};
  gint status = 0;
  Image image;
  if (g_spawn_sync(folder.c_str(), argv, nullptr, G_SPAWN_SEARCH_PATH, nullptr, nullptr, nullptr,
                   nullptr, &status, nullptr))
    for (const auto &entry : std::filesystem::directory_iterator(folder))
      image = loadPng(entry.path().string());
  std::filesystem::remove_all(folder);
  return image;
}

// Rows of a dark grey bar at least `width` pixels wide right above the
// page's dark green: GTK's own title bar in the theme's dark variant (weston
// draws no window frames).
int titleBarRows(const Image &image, int width) {
  const auto count = [&](int y, auto kind) {
    int pixels = 0;
    for (int x = 0; x < image.width; ++x) {
      const std::uint32_t pixel = image.at(x, y);
      pixels += kind(static_cast<int>(pixel >> 16 & 0xff), static_cast<int>(pixel >> 8 & 0xff),
                     static_cast<int>(pixel & 0xff));
    }
    return pixels >= width;
  };
  const auto pageGreen = [](int r, int g, int b) { return g > r + 4 && g > b && g < 0x60; };
  const auto darkGrey = [](int r, int g, int b) {
    return std::max({r, g, b}) - std::min({r, g, b}) <= 10 && r < 0x70;
  };
  int top = 0;
  while (top < image.height && !count(top, pageGreen))
    ++top;
  int rows = 0;
  while (top - rows - 1 >= 0 && count(top - rows - 1, darkGrey))
    ++rows;
  return top < image.height ? rows : 0;
}

// The program for the whole suite; its tests run in order and the last one
// closes it.
class WaylandWindow : public testing::Test {
protected:
  static void SetUpTestSuite() {
    bus_ = new SessionBus();
    if (!bus_->started())
      return;
    // Every Wayland request the program makes goes to its stderr.
    std::map<std::string, std::string> environment = soundServer().clientEnvironment();
    environment["WAYLAND_DEBUG"] = "client";
    program_ = new ProgramOnBus(*bus_, "wayland-program", environment);
    program_->appears();
  }
  static void TearDownTestSuite() {
    delete program_;
    delete bus_;
  }
  void SetUp() override {
    ASSERT_TRUE(std::getenv("WAYLAND_DISPLAY")) << "no Wayland display to test on";
    ASSERT_TRUE(bus_->started()) << "no session bus";
    ASSERT_EQ(program_->players(), std::vector<std::string>{"tovmere"})
        << "the program did not come up; stderr:\n"
        << program_->errors().substr(0, 20000);
  }

  // A request of the program's window to the compositor, as WAYLAND_DEBUG
  // prints it: xdg_toplevel@<id>.<request>(<arguments>).
  static bool requested(const std::string &request, const std::string &arguments) {
    const std::regex line("xdg_toplevel@[0-9]+\\." + request + "\\(" + arguments + "\\)");
    return std::regex_search(program_->errors(), line);
  }

  static inline SessionBus *bus_ = nullptr;
  static inline ProgramOnBus *program_ = nullptr;
};

TEST_F(WaylandWindow, OpensWithItsTitleAndAppId) {
  EXPECT_TRUE(requested("set_title", "\"tovmere\""));
  // What the desktop matches to the installed desktop entry.
  EXPECT_TRUE(requested("set_app_id", "\"org\\.tovmere\\.Tovmere\""));
}

TEST_F(WaylandWindow, DrawsThePageWithItsScriptsRunningUnderGtksTitleBar) {
  // The accent Play button, and the waves the visualizer draws, in what the
  // compositor shows.
  Image shot;
  const bool drawn = eventually(
      [&] {
        shot = screenshot();
        return solidBlock(shot, accent, 24, 80, 25) && lavenderPixels(shot).columns > 300;
      },
      60s);
  savePng(shot, artifact("wayland-window.png"));
  EXPECT_TRUE(drawn) << "no Play button or no waves; see wayland-window.png";
  EXPECT_GT(titleBarRows(shot, 900), 20) << "no dark title bar across the top of the page";
}

TEST_F(WaylandWindow, DrawsWithoutCompositingWhereOpenGlRunsOnTheProcessor) {
  // The view's rendering rule, through the OpenGL probe on GDK's Wayland
  // display: weston's OpenGL here is Mesa's rasterizer, so the web process
  // runs none of WebKit's compositor threads.
  const std::vector<std::string> threads =
      descendantThreadNames(program_->process().pid(), webProcessName);
  ASSERT_FALSE(threads.empty()) << "no web process below the program";
  EXPECT_TRUE(std::none_of(threads.begin(), threads.end(), [](const std::string &name) {
    return name.find("Compositor") != std::string::npos;
  }));
}

TEST_F(WaylandWindow, PlaysAndIsHeardWhenTheMediaControlsPressPlay) {
  // No pointer reaches a window of headless weston: Play comes from the
  // desktop's media controls, which press the page's own transport button.
  ASSERT_EQ(litMeterPixels(screenshot()), 0) << "the meter shows a level before anything plays";
  ASSERT_TRUE(soundServer().ready()) << "the sound server did not start";
  Recording recording(soundServer(), artifact("wayland-heard.raw"));
  ASSERT_TRUE(recording.started()) << "the sink's monitor cannot be recorded";
  const size_t beforePlay = recording.frames();
  program_->command("play-pause");
  EXPECT_TRUE(program_->reaches("Playing"));

  // The default mix, as the hearing tests hear it under X.
  const std::optional<size_t> played = firstSound(recording, beforePlay);
  ASSERT_TRUE(played) << "nothing was heard after Play";
  const std::optional<SteadySound> steady = steadySound(recording, *played, true);
  ASSERT_TRUE(steady) << "the recording stopped, or dropouts left too little whole sound";
  const Expected expected = expectedFor({});
  EXPECT_NEAR(rms(steady->sound.left), expected.rms[0], levelTolerance * expected.rms[0]);
  EXPECT_NEAR(rms(steady->sound.right), expected.rms[1], levelTolerance * expected.rms[1]);
  std::cout << "[ heard    ] on Wayland: RMS " << rms(steady->sound.left) << " left, "
            << rms(steady->sound.right) << " right (expected " << expected.rms[0] << ")"
            << std::endl;

  Image shot;
  const bool sounding = eventually(
      [&] {
        shot = screenshot();
        return litMeterPixels(shot) > 20;
      },
      changeWait);
  savePng(shot, artifact("wayland-window-playing.png"));
  EXPECT_TRUE(sounding) << "the level meter stayed empty; see wayland-window-playing.png";
}

TEST_F(WaylandWindow, ClosesWithStatusZeroAndLeavesNoTrace) {
  // Quit closes the window as its close box does.
  ASSERT_TRUE(bus_->call("org.mpris.MediaPlayer2.tovmere", "/org/mpris/MediaPlayer2",
                         "org.mpris.MediaPlayer2", "Quit"));
  const std::optional<int> status = program_->process().waitForExit(exitWait);
  ASSERT_TRUE(status) << "the program did not end after its window was closed";
  EXPECT_EQ(*status, 0);
  EXPECT_EQ(filesBelow(program_->home()), std::vector<std::string>{})
      << "the program wrote into the user's home or XDG folders";
}

} // namespace
} // namespace tovmere::test
