#pragma once

#include "thumbnail_buttons.h"
#include "transport/playback_state.h"

#include <windows.h>

#include <optional>

struct ITaskbarList3;

namespace tovmere {

// Play/Pause and Stop in the thumbnail of the window's taskbar button, put
// there once the taskbar says the button exists ("TaskbarButtonCreated"),
// and anew whenever it makes the button again (after Explorer restarted).
// Without the taskbar's interface there are no buttons, and nothing else
// changes.
class ThumbnailToolbar {
public:
  explicit ThumbnailToolbar(HWND window);
  ~ThumbnailToolbar();
  ThumbnailToolbar(const ThumbnailToolbar &) = delete;
  ThumbnailToolbar &operator=(const ThumbnailToolbar &) = delete;

  // The registered message by which the taskbar tells the window that its
  // button exists.
  UINT buttonCreatedMessage() const { return buttonCreatedMessage_; }
  void buttonCreated();
  // What the buttons show from now on.
  void show(const ThumbnailButtons &buttons);
  // The user switched between the light and the dark taskbar: the glyphs
  // take its new colour.
  void themeChanged();
  // The command a click on one of the buttons gives, from the wParam of the
  // window's WM_COMMAND; nothing for any other command.
  static std::optional<MediaCommand> clicked(WPARAM wParam);

private:
  void makeIcons();
  // Hands the buttons as shown_ says to the taskbar.
  void send(bool newTaskbarButton);

  HWND window_;
  UINT buttonCreatedMessage_;
  ITaskbarList3 *taskbar_ = nullptr;
  bool unavailable_ = false;
  bool added_ = false;
  HICON icons_[3] = {}; // by Glyph
  ThumbnailButtons shown_;
};

} // namespace tovmere
