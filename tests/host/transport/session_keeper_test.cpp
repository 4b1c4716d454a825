#include "transport/session_keeper.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace tovmere {
namespace {

const std::string ownMix = "controls\nprogram=custom\nbackground=white\nduration=3600\nvolume=20\n"
                           "tone=30\nbalance=-40\nambience=100\nbinaural=0\nbeat=10";
const std::string ownLiteral = "{program:'custom',background:'white',duration:3600,volume:20,"
                               "tone:30,balance:-40,ambience:100,binaural:0,beat:10}";
const std::string startLiteral = "{program:'custom',background:'brown',duration:0,volume:20,"
                                 "tone:100,balance:0,ambience:100,binaural:0,beat:10}";

TEST(ControlsLiteral, HoldsEveryControlsValue) {
  EXPECT_EQ(controlsLiteral(ownMix), ownLiteral);
  // In any order, and always in one.
  EXPECT_EQ(controlsLiteral("controls\nbeat=16\nbinaural=12\nambience=85\nbalance=0\ntone=80\n"
                            "volume=35\nduration=1800\nbackground=brown\nprogram=focus"),
            "{program:'focus',background:'brown',duration:1800,volume:35,tone:80,balance:0,"
            "ambience:85,binaural:12,beat:16}");
}

// The own mix with one control's line changed.
std::string withValue(const std::string &name, const std::string &value) {
  std::string text = ownMix;
  const size_t line = text.find("\n" + name + "=") + 1;
  const size_t end = text.find('\n', line);
  return text.replace(line, end == std::string::npos ? std::string::npos : end - line,
                      name + "=" + value);
}

TEST(ControlsLiteral, RefusesWhatNoControlHolds) {
  // The literal goes into a script: anything but keys and whole numbers is
  // refused whole.
  const std::vector<std::string> notOnes = {
      "",
      "controls",
      ownMix.substr(ownMix.find('\n') + 1), // no heading
      "badge=READY\nmix=Focus\nbusy=0\nfailed=0\nstop=0",
      "volume=20",
      ownMix.substr(0, ownMix.rfind('\n')), // Beat spacing missing
      ownMix + "\nmotion=1",                // a control it does not know
      ownMix + "\nprogram",                 // a line without a value
      withValue("program", "x');alert(1)//"),
      withValue("program", "Custom"),
      withValue("background", ""),
      withValue("background", "brown\\"),
      withValue("volume", "20.5"),
      withValue("volume", ""),
      withValue("volume", "20,alert(1)"),
      withValue("duration", "1e9"),
      withValue("duration", "99999999999"),
      withValue("balance", "--40"),
  };
  for (const std::string &notOne : notOnes)
    EXPECT_EQ(controlsLiteral(notOne), std::nullopt) << notOne;
  EXPECT_NE(controlsLiteral(withValue("balance", "40")), std::nullopt);
}

TEST(RestoreScript, SetsEveryControlThenPlaysWhenAsked) {
  EXPECT_EQ(restoreScript(ownLiteral, true), "restoreSession(" + ownLiteral + ",true)");
  EXPECT_EQ(restoreScript(ownLiteral, false), "restoreSession(" + ownLiteral + ",false)");
}

// What a restarted page is given, by what the session was doing when the
// page failed.
TEST(SessionKeeper, GivesARestartedPageItsSessionBackOnce) {
  struct Case {
    const char *what;
    PlaybackStatus status;
    bool play, paused;
  };
  for (const Case &c : {Case{"playing", PlaybackStatus::Playing, true, false},
                        Case{"paused", PlaybackStatus::Paused, false, true},
                        Case{"stopped", PlaybackStatus::Stopped, false, false}}) {
    SessionKeeper keeper;
    keeper.controlsReported(ownLiteral);
    EXPECT_EQ(keeper.transportReported(), std::nullopt) << c.what << ": before any restart";
    keeper.pageRestarting(c.status);
    // The new page's start state comes first, and is not what the user left.
    keeper.controlsReported(startLiteral);
    const std::optional<Restoration> restoration = keeper.transportReported();
    ASSERT_TRUE(restoration) << c.what;
    EXPECT_EQ(restoration->script, restoreScript(ownLiteral, c.play)) << c.what;
    EXPECT_EQ(restoration->paused, c.paused) << c.what;
    EXPECT_EQ(keeper.transportReported(), std::nullopt) << c.what << ": given twice";
  }
}

TEST(SessionKeeper, FollowsTheControlsOfThePageThatRuns) {
  SessionKeeper keeper;
  keeper.controlsReported(startLiteral);
  keeper.controlsReported(ownLiteral);
  keeper.pageRestarting(PlaybackStatus::Playing);
  EXPECT_EQ(keeper.transportReported()->script, restoreScript(ownLiteral, true));
  // After the restoration the restarted page's reports count again.
  keeper.controlsReported(startLiteral);
  keeper.pageRestarting(PlaybackStatus::Stopped);
  EXPECT_EQ(keeper.transportReported()->script, restoreScript(startLiteral, false));
}

TEST(SessionKeeper, APageThatFailsAgainBeforeItReportedIsStillOwedTheSession) {
  SessionKeeper keeper;
  keeper.controlsReported(ownLiteral);
  keeper.pageRestarting(PlaybackStatus::Playing);
  // The new page died before its first report: nothing played, but the
  // session it is owed did.
  keeper.pageRestarting(PlaybackStatus::Stopped);
  EXPECT_EQ(keeper.transportReported()->script, restoreScript(ownLiteral, true));
}

TEST(SessionKeeper, KeepsNothingOfAPageThatEnded) {
  SessionKeeper keeper;
  keeper.controlsReported(ownLiteral);
  keeper.pageRestarting(PlaybackStatus::Playing);
  keeper.pageEnded();
  EXPECT_EQ(keeper.transportReported(), std::nullopt);
  // Nor is a page restarted before it ever reported its controls given any.
  keeper.pageRestarting(PlaybackStatus::Playing);
  EXPECT_EQ(keeper.transportReported(), std::nullopt);
}

} // namespace
} // namespace tovmere
