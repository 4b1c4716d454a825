// Whatever the desktop grants the program, the program gives back: the
// suspend inhibits of services that answer only after the program has
// stopped waiting for them, so that exactly one inhibit is held while a
// session plays and none otherwise, whenever the answers come; and the
// portal's screensaver monitor, a session the portal keeps until it is
// closed.
#include "program_environment.h"
#include "session_bus.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <ostream>
#include <thread>

namespace tovmere::test {
namespace {

using namespace std::chrono_literals;
using Calls = std::vector<std::vector<std::string>>;

const std::string player = "org.mpris.MediaPlayer2.tovmere";
const std::string playerPath = "/org/mpris/MediaPlayer2";
const std::string rootInterface = "org.mpris.MediaPlayer2";

// How long after asking the late stand-ins grant (desktop_stand_in.py),
// with room for a busy machine.
constexpr auto lateAnswer = 6s;
constexpr auto settled = lateAnswer + changeWait;

// The inhibits the stand-in holds now, from its record: each grant not
// given back. A cookie is the last field of a grant and the one of its
// release; the portal's grant (its window "") is given back by a Close of
// its request.
size_t held(const Calls &calls) {
  std::map<std::string, int> cookies;
  long requests = 0;
  for (const std::vector<std::string> &call : calls) {
    if (call[0] == "Close" && call[1] == "request")
      --requests;
    else if (call[0] == "Uninhibit" || call[0] == "UnInhibit")
      cookies.erase(call[1]);
    else if (call[0] == "Inhibit" && call.size() == 4 && call[1].empty())
      ++requests;
    else if (call[0] == "Inhibit")
      cookies[call.back()] = 1;
  }
  return cookies.size() + static_cast<size_t>(requests);
}

size_t grants(const Calls &calls) {
  size_t count = 0;
  for (const std::vector<std::string> &call : calls)
    count += call[0] == "Inhibit";
  return count;
}

struct LateDesktop {
  const char *name;
  std::vector<std::string> services;
  // Grants made by the time the first session has settled: the late one,
  // and the next service's where there is one.
  size_t firstGrants;
};

void PrintTo(const LateDesktop &desktop, std::ostream *out) { *out << desktop.name; }

class LateAnswer : public testing::TestWithParam<LateDesktop> {};

TEST_P(LateAnswer, IsGivenBackAndOneInhibitIsHeldOnlyWhilePlaying) {
  const LateDesktop &late = GetParam();
  DesktopOnBus session(late.services, std::string("desktop-late-") + late.name);
  ASSERT_TRUE(session.bus.started());
  ASSERT_TRUE(session.desktopReady);
  ProgramOnBus &program = session.program;
  DesktopStandIn &desktop = session.desktop;
  ASSERT_TRUE(program.appears()) << program.errors();

  // Playing through the late answer: one inhibit, once it has come.
  program.command("play");
  ASSERT_TRUE(program.reaches("Playing"));
  ASSERT_TRUE(
      eventually([&] { return grants(desktop.inhibitCalls()) >= late.firstGrants; }, settled))
      << "the desktop granted " << grants(desktop.inhibitCalls()) << " inhibits";
  EXPECT_TRUE(eventually([&] { return held(desktop.inhibitCalls()) == 1; }, changeWait))
      << held(desktop.inhibitCalls()) << " inhibits held while playing";
  std::this_thread::sleep_for(2s);
  EXPECT_EQ(held(desktop.inhibitCalls()), 1u) << "the inhibits held changed while playing";

  program.command("pause");
  ASSERT_TRUE(program.reaches("Paused"));
  EXPECT_TRUE(eventually([&] { return held(desktop.inhibitCalls()) == 0; }, changeWait))
      << held(desktop.inhibitCalls()) << " inhibits held after the pause";

  // A pause while the answer is on its way: what comes after is given back.
  const size_t before = grants(desktop.inhibitCalls());
  program.command("play");
  ASSERT_TRUE(program.reaches("Playing"));
  program.command("pause");
  ASSERT_TRUE(program.reaches("Paused"));
  EXPECT_TRUE(eventually([&] { return grants(desktop.inhibitCalls()) > before; }, settled))
      << "the late answer never came";
  EXPECT_TRUE(eventually([&] { return held(desktop.inhibitCalls()) == 0; }, changeWait))
      << held(desktop.inhibitCalls()) << " inhibits held after the late answer";

  // Paused and playing again while the answer is on its way: one inhibit
  // once the answers are in, whatever was closed on the way.
  program.command("play");
  ASSERT_TRUE(program.reaches("Playing"));
  program.command("pause");
  ASSERT_TRUE(program.reaches("Paused"));
  program.command("play");
  ASSERT_TRUE(program.reaches("Playing"));
  std::this_thread::sleep_for(lateAnswer);
  EXPECT_TRUE(eventually([&] { return held(desktop.inhibitCalls()) == 1; }, settled + settled))
      << held(desktop.inhibitCalls()) << " inhibits held while playing again";
  std::this_thread::sleep_for(lateAnswer);
  EXPECT_EQ(held(desktop.inhibitCalls()), 1u) << "the inhibits held changed while playing";

  EXPECT_TRUE(session.bus.call(player, playerPath, rootInterface, "Quit"));
  EXPECT_EQ(program.process().waitForExit(exitWait), 0) << program.errors();
}

// The session manager late, the power manager next in line; the portal
// late, with nobody after it.
INSTANTIATE_TEST_SUITE_P(
    Desktops, LateAnswer,
    testing::Values(LateDesktop{"session_manager", {"late-session-manager", "power-management"}, 2},
                    LateDesktop{"portal", {"late-portal"}, 1}),
    [](const testing::TestParamInfo<LateDesktop> &info) { return std::string(info.param.name); });

TEST(PortalMonitor, IsClosedWhenTheWindowGoes) {
  DesktopOnBus session({"portal"}, "desktop-portal-monitor");
  ASSERT_TRUE(session.bus.started());
  ASSERT_TRUE(session.desktopReady);
  ProgramOnBus &program = session.program;
  ASSERT_TRUE(program.appears()) << program.errors();
  const std::vector<std::string> closed{"Close", "session"};
  const auto monitorClosed = [&] {
    const Calls calls = session.desktop.inhibitCalls();
    return std::count(calls.begin(), calls.end(), closed);
  };
  EXPECT_EQ(monitorClosed(), 0) << "the monitor was closed while the window was there";

  EXPECT_TRUE(session.bus.call(player, playerPath, rootInterface, "Quit"));
  EXPECT_EQ(program.process().waitForExit(exitWait), 0) << program.errors();
  EXPECT_EQ(monitorClosed(), 1) << "the portal's monitor was left open";
}

} // namespace
} // namespace tovmere::test
