#pragma once

#include "thumbnail_buttons.h"
#include "transport/playback_state.h"

#include <windows.h>

#include <array>
#include <optional>

struct ITaskbarList3;

namespace tovmere {

// Previous, Play/Pause, Next and Stop in the thumbnail of the window's
// taskbar button. The taskbar makes the button as soon as the window is
// first shown, and says so ("TaskbarButtonCreated") long before the program
// listens; so the buttons are put there when the session starts, and
// whenever the taskbar says it made the button (also again, after Explorer
// restarted). Without the taskbar's interface there are no buttons, and
// nothing else changes.
class ThumbnailToolbar {
public:
  explicit ThumbnailToolbar(HWND window);
  ~ThumbnailToolbar();
  ThumbnailToolbar(const ThumbnailToolbar &) = delete;
  ThumbnailToolbar &operator=(const ThumbnailToolbar &) = delete;

  // The registered message by which the taskbar tells the window that its
  // button exists.
  UINT buttonCreatedMessage() const { return buttonCreatedMessage_; }
  // Puts the buttons in the thumbnail. A taskbar that has not made the
  // window's button yet refuses them: it says so when it has.
  void addButtons();
  // What the buttons show from now on.
  void show(const ThumbnailButtons &buttons);
  // The user switched between the light and the dark taskbar: the glyphs
  // take its new colour.
  void themeChanged();
  // The command a click on one of the buttons gives, from the wParam of the
  // window's WM_COMMAND; nothing for any other command.
  static std::optional<MediaCommand> clicked(WPARAM wParam);

private:
  using Icons = std::array<HICON, 5>; // by Glyph
  // New glyphs in the taskbar's colour; returns those they replace, which
  // the taskbar may still show until it has the new ones.
  Icons makeIcons();
  static void destroyIcons(const Icons &icons);
  // Hands the buttons as shown_ says to the taskbar.
  void send(bool newTaskbarButton);

  HWND window_;
  UINT buttonCreatedMessage_;
  ITaskbarList3 *taskbar_ = nullptr;
  bool unavailable_ = false;
  bool added_ = false;
  Icons icons_{};
  ThumbnailButtons shown_;
};

} // namespace tovmere
