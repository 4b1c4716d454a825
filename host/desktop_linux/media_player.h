#pragma once

#include "transport/playback_state.h"

#include <gio/gio.h>

#include <functional>
#include <string>

namespace tovmere {

// The program as a media player in the desktop's media controls (MPRIS,
// org.mpris.MediaPlayer2 on the session bus): what plays, with which mix,
// and the commands that come back.
class MediaPlayer {
public:
  struct Identity {
    std::string name;         // shown by the controls; also names the bus name
    std::string desktopEntry; // the desktop entry's id, for the icon and the full name
    std::string artUrl;       // the installed icon's file:// address; empty: none
  };
  // What the desktop asks of the program. Every call comes on the main thread.
  struct Requests {
    std::function<void(MediaCommand)> command;
    std::function<void()> raise;           // bring the window forward
    std::function<void()> quit;            // close the window
    std::function<void(double)> setVolume; // from 0 to 1
  };

  // Publishes the player on the bus under org.mpris.MediaPlayer2.<name>.
  MediaPlayer(GDBusConnection *bus, Identity identity, Requests requests);
  ~MediaPlayer();
  MediaPlayer(const MediaPlayer &) = delete;
  MediaPlayer &operator=(const MediaPlayer &) = delete;

  // Shows the status and the mix; the controls hear of each change.
  void show(PlaybackStatus status, const std::string &mixName);
  // Shows the volume, from 0 to 1; the controls hear of each change.
  void showVolume(double volume);
  // Whether Next and Previous change the mix: while a page is shown.
  void offerSteps(bool offered);

  // For the bus's callbacks.
  void methodCalled(const char *interface, const char *method, GDBusMethodInvocation *invocation);
  GVariant *property(const char *interface, const char *name);
  bool setProperty(const char *name, GVariant *value, GError **error);

private:
  GVariant *metadata() const;
  void announce(const char *property, GVariant *value);

  GDBusConnection *bus_;
  Identity identity_;
  Requests requests_;
  std::string trackPath_;
  PlaybackStatus status_ = PlaybackStatus::Stopped;
  std::string mixName_;
  double volume_ = 1.0;
  bool stepsOffered_ = false;
  guint rootObject_ = 0;
  guint playerObject_ = 0;
  guint nameOwner_ = 0;
};

} // namespace tovmere
