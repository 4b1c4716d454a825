#pragma once

#include "smtc_interfaces.h"
#include "transport/playback_state.h"
#include "webview/win32/com_ref.h"

#include <windows.h>

#include <memory>
#include <string>

namespace tovmere {

// The window's System Media Transport Controls: what the keyboard's media
// keys, the media panel and the lock screen show and press. They show the
// page's transport (a status, and the mix name as the title of music) and
// hand their Play, Pause, Stop, Next and Previous buttons to the program on
// its own thread.
class MediaControls {
public:
  // Called on the thread that opened the controls, from its message loop.
  class Listener {
  public:
    virtual void mediaButtonPressed(MediaCommand command) = 0;

  protected:
    ~Listener() = default;
  };

  // The controls of this window, with Play, Pause and Stop enabled (Next
  // and Previous not yet) and nothing shown yet; null, after one diagnostic
  // line, when the system has none to give. Call on the window's thread; the
  // listener must outlive the controls.
  static std::unique_ptr<MediaControls> open(HWND window, Listener &listener);
  ~MediaControls();
  MediaControls(const MediaControls &) = delete;
  MediaControls &operator=(const MediaControls &) = delete;

  // Shows the status and the mix; only what changed reaches the system.
  void show(PlaybackStatus status, const std::string &mixName);
  // Whether Next and Previous are enabled: while a page is shown.
  void offerSteps(bool offered);
  // Nothing will play any more: the controls say Closed.
  void close();

private:
  MediaControls(Listener &listener, ComRef<smtc::Controls> controls,
                ComRef<smtc::DisplayUpdater> updater);
  bool listen();
  void setStatus(smtc::PlaybackStatus status);
  static LRESULT CALLBACK receive(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

  Listener &listener_;
  ComRef<smtc::Controls> controls_;
  ComRef<smtc::DisplayUpdater> updater_;
  // A message-only window of the controls' own: pressed buttons arrive on a
  // thread of the system's and are posted here.
  HWND receiver_ = nullptr;
  smtc::EventRegistrationToken buttonPressed_{};
  bool listening_ = false;
  smtc::PlaybackStatus status_ = smtc::closed;
  std::string title_;
  bool titleShown_ = false;
  bool stepsOffered_ = false;
};

} // namespace tovmere
