#pragma once

#include "playback_state.h"
#include "preset_step.h"
#include "session_keeper.h"
#include "webview/webview.h"

#include <optional>
#include <string>
#include <string_view>

namespace tovmere {

// The host's hold on the page's transport, the same on every platform. The
// host script transport_watch.js reports what the transport shows and
// presses its buttons for the host; this follows its reports
// (playback_state.h) and turns the commands of the desktop's media controls
// into presses of the page's own buttons, with their busy guard and failure
// texts.
class PageTransport {
public:
  // Puts the host script into the view's documents: call before the page
  // loads. The view must outlive the transport's use of it, or be let go
  // with detach().
  void attach(WebView &view);
  void detach() { view_ = nullptr; }

  // A message from the view's host scripts; true when it was a transport
  // report, which may have changed the status, the mix or the buttons, or a
  // report of the Volume knob.
  bool hear(std::string_view message);
  // The page ended for good: nothing plays, and nothing is known of the
  // page until it reports again.
  void pageEnded();
  // The web engine ended the page and starts it afresh. Until the new page
  // reports, nothing plays; then it is given back the controls as the user
  // left them, and a session that played plays again (session_keeper.h).
  void pageRestarting();
  // Presses the page's button for a media command; Play while playing and
  // Pause while not playing press nothing. Next and Previous press the
  // quick-preset button the step gives (preset_step.h), while a page is
  // there to press.
  void press(MediaCommand command);
  // Turns the page's Volume knob to a value from 0 to 100, as a user would.
  void turnVolume(int knobValue);
  // The mix a step would give; nothing while no page is there.
  std::optional<std::string_view> mixAfter(Step step) const;

  PlaybackStatus status() const { return tracker_.status(); }
  const std::string &mixName() const { return tracker_.mixName(); }
  // The page's last report; default (empty badge) before the first one and
  // after the page ended.
  const TransportReport &lastReport() const { return lastReport_; }
  // The Volume knob's value; nothing before the page reported it and after
  // the page ended.
  std::optional<int> volume() const { return volume_; }

private:
  void step(Step step);
  // Nothing of the page is known any more, nor does anything play.
  void forgetPage();

  WebView *view_ = nullptr;
  PlaybackTracker tracker_;
  SessionKeeper keeper_;
  TransportReport lastReport_;
  std::optional<int> volume_;
  PresetSteps steps_;
};

} // namespace tovmere
