// The Linux program under a real X display (Xvfb without a window manager):
// its window, the page inside it, and its ends.
#include "child_process.h"
#include "page_pixels.h"
#include "program_environment.h"
#include "x11_probe.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <thread>

namespace tovmere::test {
namespace {

using namespace std::chrono_literals;

constexpr std::uint32_t accent = 0xcbff92;

// Whether a right click at the point makes a new top-level window appear (a
// context menu is an override-redirect window of its own).
bool rightClickOpensWindow(X11Probe &x11, int rootX, int rootY) {
  const size_t before = x11.viewableTopLevels().size();
  x11.click(rootX, rootY, 3);
  return eventually([&] { return x11.viewableTopLevels().size() > before; }, 3s);
}

// ---------------------------------------------------------------------------
// The program itself, started once for the whole suite; its tests run in
// order and the last one closes it.
class ProgramWindow : public testing::Test {
protected:
  static void SetUpTestSuite() {
    home_ = makeTemporaryFolder("tovmere-home-");
    stderrPath_ = artifact("linux-program.stderr");
    program_ = new ChildProcess({TOVMERE_PROGRAM}, freshHome(home_), stderrPath_);
    x11_ = new X11Probe();
    if (x11_->connected())
      window_ = x11_->waitForWindow("tovmere", windowWait).value_or(0);
  }
  static void TearDownTestSuite() {
    delete program_;
    delete x11_;
    std::filesystem::remove_all(home_);
  }
  void SetUp() override {
    ASSERT_TRUE(x11_->connected()) << "no X display to test on";
    ASSERT_NE(window_, 0u) << "no window titled \"tovmere\" appeared; stderr:\n"
                           << readFile(stderrPath_);
  }

  static inline std::string home_, stderrPath_;
  static inline ChildProcess *program_ = nullptr;
  static inline X11Probe *x11_ = nullptr;
  static inline Window window_ = 0;
};

TEST_F(ProgramWindow, OpensCentredOnTheScreenAtItsSizeWithItsIcon) {
  // Without a window manager the work area is the whole screen, and the
  // window has no frame. Where 1000 by 850 fits, the floor of half the
  // difference, as on every platform; on a shorter screen, as tall as the
  // screen, from its top, so that no part of the window lies above it.
  const Rect screen = x11_->screen();
  const Rect window = x11_->geometry(window_);
  const int height = std::min(850, screen.height);
  EXPECT_EQ(window.width, 1000);
  EXPECT_EQ(window.height, height);
  EXPECT_EQ(window.x, static_cast<int>(std::floor((screen.width - 1000) / 2.0)));
  EXPECT_EQ(window.y, static_cast<int>(std::floor((screen.height - height) / 2.0)));
  EXPECT_EQ(x11_->iconCount(window_), 5) << "the icon in its five committed sizes";
}

TEST_F(ProgramWindow, TellsTheWindowManagerItsMinimumSize) {
  // Without a window manager nothing enforces the hint; the hint is what a
  // window manager reads to stop the user shrinking the window further.
  // The hint follows shortly after the window appears.
  std::optional<Rect> minimum;
  eventually([&] { return (minimum = x11_->minimumSize(window_)) && minimum->width > 0; }, 20s);
  ASSERT_TRUE(minimum) << "the window gives no minimum size";
  EXPECT_EQ(minimum->width, 440);
  EXPECT_EQ(minimum->height, 580);
  EXPECT_EQ(x11_->geometry(window_).width, 1000) << "the hint changed the window's size";
}

TEST_F(ProgramWindow, ShowsThePageWithItsScriptsRunning) {
  // The page's scripts run only if the content policy admits them by their
  // digests: the knobs turned by the controller and the waves drawn by the
  // visualizer show that they did. The window keeps its own title.
  Image shot;
  std::optional<Rect> play;
  std::vector<Stroke> pointers;
  Spread waves;
  const bool drawn = eventually(
      [&] {
        shot = x11_->capture(window_);
        play = solidBlock(shot, accent, 24, 80, 25);
        waves = lavenderPixels(shot);
        if (!play)
          return false;
        // The knobs stand right of the transport, level with the Play button.
        const Rect knobRow{play->x + play->width + 100, play->y - 40, shot.width,
                           play->height + 50};
        pointers = strokes(shot, knobRow, accent, 90, 12, 200);
        return pointers.size() == 3 && waves.columns > 300;
      },
      60s);
  savePng(shot, artifact("linux-window.png"));
  ASSERT_TRUE(play) << "no accent-coloured Play button; see linux-window.png";
  ASSERT_EQ(pointers.size(), 3u) << "expected three knob pointers; see linux-window.png";
  // Default angles: Volume 20 of 0..100 → -81°, Tone 100 → 135°, Balance 0 → 0°;
  // a pointer turned by θ points along (sin θ, -cos θ).
  const double angles[] = {-81, 135, 0};
  for (int i = 0; i < 3; ++i) {
    const double theta = angles[i] * M_PI / 180;
    const double alignment =
        std::abs(pointers[i].axisX * std::sin(theta) - pointers[i].axisY * std::cos(theta));
    EXPECT_GT(alignment, std::cos(15 * M_PI / 180))
        << "knob " << i << " is not turned to " << angles[i] << "°";
  }
  EXPECT_GT(waves.columns, 300) << "no waves drawn across the canvas";
  EXPECT_TRUE(drawn);
  EXPECT_EQ(x11_->title(window_), "tovmere");
}

TEST_F(ProgramWindow, PlaysWhenThePlayButtonIsPressed) {
  // Web Audio runs in the view: the level meter under the transport fills
  // with the accent colour once sound flows.
  const Rect window = x11_->geometry(window_);
  const std::optional<Rect> play = solidBlock(x11_->capture(window_), accent, 24, 80, 25);
  ASSERT_TRUE(play) << "no Play button to press";
  const Rect meterBand{play->x, play->y + play->height, 260, 100};
  const auto meterPixels = [&] {
    const Image shot = x11_->capture(window_);
    int count = 0;
    for (int y = meterBand.y; y < meterBand.y + meterBand.height && y < shot.height; ++y)
      for (int x = meterBand.x; x < meterBand.x + meterBand.width && x < shot.width; ++x)
        count += closeTo(shot.at(x, y), accent, 60);
    return count;
  };
  ASSERT_EQ(meterPixels(), 0) << "the meter shows a level before anything plays";
  x11_->click(window.x + play->x + play->width / 2, window.y + play->y + play->height / 2, 1);
  // An output that does not start within five seconds gets a second audio
  // context from the page, which has ten.
  const bool sounding = eventually([&] { return meterPixels() > 20; }, 30s);
  savePng(x11_->capture(window_), artifact("linux-window-playing.png"));
  EXPECT_TRUE(sounding) << "the level meter stayed empty; see linux-window-playing.png";
}

TEST_F(ProgramWindow, CompositesOnlyWhenTheUserAsksForIt) {
  // OpenGL under Xvfb runs on the processor, so the program turns WebKit's
  // accelerated compositing off, unless the user's own variable decides (the
  // composited test group sets WEBKIT_DISABLE_COMPOSITING_MODE=0, which keeps
  // it on). A composited web process runs WebKit's compositor threads.
  const bool userKeepsCompositing =
      std::getenv("WEBKIT_DISABLE_COMPOSITING_MODE") &&
      std::string(std::getenv("WEBKIT_DISABLE_COMPOSITING_MODE")) == "0";
  // Once the waves are drawn the web process has chosen how to draw the page.
  ASSERT_TRUE(eventually([&] { return lavenderPixels(x11_->capture(window_)).columns > 300; }, 60s))
      << "the page was not drawn";
  const std::vector<std::string> threads = descendantThreadNames(program_->pid(), webProcessName);
  ASSERT_FALSE(threads.empty()) << "no web process below the program";
  const bool compositing = std::any_of(threads.begin(), threads.end(), [](const std::string &name) {
    return name.find("Compositor") != std::string::npos;
  });
  EXPECT_EQ(compositing, userKeepsCompositing);
}

TEST_F(ProgramWindow, ARightClickOpensNoMenu) {
  const Rect window = x11_->geometry(window_);
  EXPECT_FALSE(rightClickOpensWindow(*x11_, window.x + window.width / 2, window.y + 20));
}

TEST_F(ProgramWindow, ClosesWithStatusZeroAndLeavesNoTrace) {
  x11_->requestClose(window_);
  const std::optional<int> status = program_->waitForExit(exitWait);
  ASSERT_TRUE(status) << "the program did not end after its window was closed";
  EXPECT_EQ(*status, 0) << readFile(stderrPath_);
  EXPECT_EQ(filesBelow(home_), std::vector<std::string>{})
      << "the program wrote into the user's home or XDG folders";
}

// ---------------------------------------------------------------------------
// The component with pages of the tests' own.

struct FixtureWindow {
  explicit FixtureWindow(const std::string &title, bool debug = false)
      : home(makeTemporaryFolder("tovmere-home-")), stderrPath(artifact(title + ".stderr")),
        process(debug ? std::vector<std::string>{TOVMERE_WEBVIEW_FIXTURE, title,
                                                 TOVMERE_FIXTURES "/policy.html", "--debug"}
                      : std::vector<std::string>{TOVMERE_WEBVIEW_FIXTURE, title,
                                                 TOVMERE_FIXTURES "/policy.html"},
                freshHome(home), stderrPath) {
    if (x11.connected())
      window = x11.waitForWindow(title, windowWait).value_or(0);
  }
  ~FixtureWindow() {
    if (window)
      x11.requestClose(window);
    process.waitForExit(exitWait);
    std::filesystem::remove_all(home);
  }
  // The colour at a fraction of the window's width and height.
  std::uint32_t colourAt(double fx, double fy) {
    const Image shot = x11.capture(window);
    return shot.at(static_cast<int>(fx * shot.width), static_cast<int>(fy * shot.height));
  }

  std::string home, stderrPath;
  ChildProcess process;
  X11Probe x11;
  Window window = 0;
};

TEST(WebViewComponent, EnforcesThePagesContentPolicy) {
  FixtureWindow fixture("policy fixture");
  ASSERT_NE(fixture.window, 0u) << readFile(fixture.stderrPath);
  // The script named by its digest paints the top third green; the other
  // would paint the middle third red.
  EXPECT_TRUE(eventually([&] { return fixture.colourAt(0.5, 0.15) == 0x00ff00; }, 30s))
      << "the admitted script did not run";
  EXPECT_EQ(fixture.colourAt(0.5, 0.5), 0x808080u) << "a script outside the policy ran";
}

TEST(WebViewComponent, KeysReachThePageOnceTheWindowHasFocus) {
  FixtureWindow fixture("focus fixture");
  ASSERT_NE(fixture.window, 0u) << readFile(fixture.stderrPath);
  ASSERT_TRUE(eventually([&] { return fixture.colourAt(0.5, 0.15) == 0x00ff00; }, 30s));
  // Focus as a window manager gives it; no click into the page.
  fixture.x11.focus(fixture.window);
  EXPECT_TRUE(eventually(
      [&] {
        fixture.x11.pressKey("space");
        return fixture.colourAt(0.5, 0.85) == 0x0000ff;
      },
      20s))
      << "a key press did not reach the page";
}

TEST(WebViewComponent, OffersTheDefaultMenuOnlyWhenDebugging) {
  // The same check that finds no menu in the program finds one here.
  FixtureWindow fixture("debug fixture", true);
  ASSERT_NE(fixture.window, 0u) << readFile(fixture.stderrPath);
  ASSERT_TRUE(eventually([&] { return fixture.colourAt(0.5, 0.15) == 0x00ff00; }, 30s));
  const Rect window = fixture.x11.geometry(fixture.window);
  EXPECT_TRUE(rightClickOpensWindow(fixture.x11, window.x + 50, window.y + 50));
  fixture.x11.pressKey("Escape");
}

// ---------------------------------------------------------------------------
// Messages.

TEST(Alert, ShowsABoxTitledTovmereAndWritesTheTextToStderr) {
  const std::string stderrPath = artifact("alert.stderr");
  ChildProcess alert({TOVMERE_ALERT_FIXTURE, "Something to act on."}, {}, stderrPath);
  X11Probe x11;
  ASSERT_TRUE(x11.connected());
  const std::optional<Window> box = x11.waitForWindow("tovmere", windowWait);
  ASSERT_TRUE(box) << "no message box appeared";
  EXPECT_NE(readFile(stderrPath).find("Something to act on."), std::string::npos);
  EXPECT_FALSE(alert.waitForExit(500ms)) << "alert returned before the box was closed";
  x11.requestClose(*box);
  EXPECT_EQ(alert.waitForExit(exitWait), 0);
}

const std::map<std::string, std::string> noDisplay{{"DISPLAY", ""}, {"WAYLAND_DISPLAY", ""}};

TEST(NoDisplay, AlertWritesToStderrAndShowsNoDialog) {
  const std::string stderrPath = artifact("alert-no-display.stderr");
  ChildProcess alert({TOVMERE_ALERT_FIXTURE, "Something to act on."}, noDisplay, stderrPath);
  EXPECT_EQ(alert.waitForExit(exitWait), 0) << "alert waited for a dialog nobody can see";
  EXPECT_NE(readFile(stderrPath).find("Something to act on."), std::string::npos);
}

TEST(NoDisplay, TheProgramSaysWhyAndEndsWithStatusOne) {
  const std::string home = makeTemporaryFolder("tovmere-home-");
  auto environment = freshHome(home);
  environment.insert(noDisplay.begin(), noDisplay.end());
  const std::string stderrPath = artifact("linux-no-display.stderr");
  ChildProcess program({TOVMERE_PROGRAM}, environment, stderrPath);
  EXPECT_EQ(program.waitForExit(exitWait), 1);
  const std::string message = readFile(stderrPath);
  EXPECT_NE(message.find("no display"), std::string::npos) << message;
  std::filesystem::remove_all(home);
}

} // namespace
} // namespace tovmere::test
