// How the desktop's media controls read the page's transport, and which
// button their commands press.
#include "transport/playback_state.h"

#include <gtest/gtest.h>

#include <vector>

namespace tovmere {
namespace {

// One report as the page's transport makes it.
TransportReport shows(const std::string &badge, bool busy = false, bool stopPressed = false,
                      bool failureShown = false) {
  return {badge, "Your own mix", busy, failureShown, stopPressed};
}

struct Story {
  const char *what;
  std::vector<TransportReport> reports;
  PlaybackStatus expected;
};

TEST(PlaybackTracker, TellsPausedFromStoppedByWhetherASessionIsOpen) {
  const TransportReport ready = shows("READY"), playing = shows("PLAYING"),
                        complete = shows("COMPLETE");
  const Story stories[] = {
      {"the page as it opens", {ready}, PlaybackStatus::Stopped},
      {"a play pending", {ready, shows("READY", true)}, PlaybackStatus::Stopped},
      {"playing", {ready, playing}, PlaybackStatus::Playing},
      {"paused", {ready, playing, ready}, PlaybackStatus::Paused},
      {"played again", {ready, playing, ready, playing}, PlaybackStatus::Playing},
      {"Stop while playing, pending",
       {playing, shows("PLAYING", true, true)},
       PlaybackStatus::Playing},
      // The page shows READY as soon as the sound has closed, before Stop ends.
      {"Stop while playing, sound closed",
       {playing, shows("PLAYING", true, true), shows("READY", true)},
       PlaybackStatus::Stopped},
      {"Stop while playing, done",
       {playing, shows("PLAYING", true, true), ready},
       PlaybackStatus::Stopped},
      {"Stop while paused",
       {playing, ready, shows("READY", true, true), ready},
       PlaybackStatus::Stopped},
      // Stop without a session finishes within one report.
      {"Stop before any play", {ready, shows("READY", false, true)}, PlaybackStatus::Stopped},
      {"a failed Stop keeps the pause",
       {playing, ready, shows("READY", true, true), shows("READY", false, false, true)},
       PlaybackStatus::Paused},
      {"a failed Stop keeps playing",
       {playing, shows("PLAYING", true, true), shows("PLAYING", false, false, true)},
       PlaybackStatus::Playing},
      {"a failed play", {ready, shows("READY", false, false, true)}, PlaybackStatus::Stopped},
      {"a completed session", {playing, complete}, PlaybackStatus::Stopped},
      {"a completed session played again", {playing, complete, playing}, PlaybackStatus::Playing},
      // A preset after the end clears it; the suspended session waits.
      {"a preset after the end", {playing, complete, ready}, PlaybackStatus::Paused},
      {"play after Stop", {playing, shows("READY", false, true), playing}, PlaybackStatus::Playing},
      {"a pause after Stop and play",
       {playing, shows("READY", false, true), playing, ready},
       PlaybackStatus::Paused},
  };
  for (const Story &story : stories) {
    PlaybackTracker tracker;
    for (const TransportReport &report : story.reports)
      tracker.report(report);
    EXPECT_EQ(tracker.status(), story.expected) << story.what;
  }
}

TEST(PlaybackTracker, APageThatEndsStopsEverything) {
  PlaybackTracker playing, paused;
  playing.report(shows("PLAYING"));
  paused.report(shows("PLAYING"));
  paused.report(shows("READY"));
  for (PlaybackTracker *tracker : {&playing, &paused}) {
    tracker->pageEnded();
    EXPECT_EQ(tracker->status(), PlaybackStatus::Stopped);
    EXPECT_EQ(tracker->mixName(), "") << "a mix shown while no page runs";
    // The page starts afresh, without a session.
    tracker->report(shows("READY"));
    EXPECT_EQ(tracker->status(), PlaybackStatus::Stopped);
    EXPECT_EQ(tracker->mixName(), "Your own mix");
  }
}

TEST(PlaybackTracker, TheTitleIsTheMixTheLastReportShowed) {
  PlaybackTracker tracker;
  EXPECT_EQ(tracker.mixName(), "");
  tracker.report({"READY", "Focus", false, false, false});
  EXPECT_EQ(tracker.mixName(), "Focus");
  tracker.report({"PLAYING", "Your own mix", false, false, false});
  EXPECT_EQ(tracker.mixName(), "Your own mix");
}

TEST(PlaybackStatusName, IsTheDesktopsWord) {
  EXPECT_EQ(playbackStatusName(PlaybackStatus::Stopped), "Stopped");
  EXPECT_EQ(playbackStatusName(PlaybackStatus::Playing), "Playing");
  EXPECT_EQ(playbackStatusName(PlaybackStatus::Paused), "Paused");
}

TEST(ParseTransportReport, ReadsEveryField) {
  const std::optional<TransportReport> report = parseTransportReport(
      "badge=PLAYING\nmix=Power nap\nbusy=1\nfailed=0\nstop=1\ntoggle=Pause session");
  ASSERT_TRUE(report);
  EXPECT_EQ(report->badge, "PLAYING");
  EXPECT_EQ(report->mixName, "Power nap");
  EXPECT_TRUE(report->busy);
  EXPECT_FALSE(report->failureShown);
  EXPECT_TRUE(report->stopPressed);
  EXPECT_EQ(report->toggleText, "Pause session");
}

// Host scripts from before the toggle's text was reported.
TEST(ParseTransportReport, TakesAReportWithoutTheTogglesText) {
  const std::optional<TransportReport> report =
      parseTransportReport("badge=READY\nmix=Focus\nbusy=0\nfailed=0\nstop=0");
  ASSERT_TRUE(report);
  EXPECT_EQ(report->badge, "READY");
  EXPECT_EQ(report->toggleText, "");
}

TEST(ParseTransportReport, RefusesWhatIsNoReport) {
  const char *texts[] = {
      "",
      "hello",
      "badge=READY\nmix=Focus\nbusy=0\nfailed=0",           // a field missing
      "badge=READY\nmix=Focus\nbusy=yes\nfailed=0\nstop=0", // a flag that is no flag
      "badge=READY\nmix=Focus\nbusy=0\nfailed=0\nstop=0\nno equals sign",
  };
  for (const char *text : texts)
    EXPECT_FALSE(parseTransportReport(text)) << text;
  // A mix name may hold an equals sign; only the first one splits.
  const auto report = parseTransportReport("badge=READY\nmix=a=b\nbusy=0\nfailed=0\nstop=0");
  ASSERT_TRUE(report);
  EXPECT_EQ(report->mixName, "a=b");
}

TEST(ButtonFor, PlayAndPauseOnlyPressWhenTheyChangeSomething) {
  using Command = MediaCommand;
  using Status = PlaybackStatus;
  using Button = TransportButton;
  struct Case {
    Command command;
    Status status;
    Button expected;
  };
  const Case cases[] = {
      {Command::PlayPause, Status::Stopped, Button::Toggle},
      {Command::PlayPause, Status::Playing, Button::Toggle},
      {Command::PlayPause, Status::Paused, Button::Toggle},
      {Command::Stop, Status::Stopped, Button::Stop},
      {Command::Stop, Status::Playing, Button::Stop},
      {Command::Stop, Status::Paused, Button::Stop},
      {Command::Play, Status::Stopped, Button::Toggle},
      {Command::Play, Status::Paused, Button::Toggle},
      {Command::Play, Status::Playing, Button::None},
      {Command::Pause, Status::Playing, Button::Toggle},
      {Command::Pause, Status::Paused, Button::None},
      {Command::Pause, Status::Stopped, Button::None},
      // They change the mix, whatever plays.
      {Command::Next, Status::Playing, Button::None},
      {Command::Previous, Status::Paused, Button::None},
  };
  for (const Case &c : cases)
    EXPECT_EQ(buttonFor(c.command, c.status), c.expected)
        << "command " << static_cast<int>(c.command) << " while " << playbackStatusName(c.status);
}

} // namespace
} // namespace tovmere
