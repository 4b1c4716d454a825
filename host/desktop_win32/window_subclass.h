#pragma once

#include <windows.h>

namespace tovmere {

// Hears the messages of a window whose procedure belongs to someone else
// (the web view component's window).
class WindowMessageListener {
public:
  // True when the message is answered, with `result`; false hands it on to
  // the window's own procedure.
  virtual bool windowMessage(UINT message, WPARAM wParam, LPARAM lParam, LRESULT &result) = 0;

protected:
  ~WindowMessageListener() = default;
};

// Puts a listener in front of a window's own procedure for as long as this
// lives, or until the window is destroyed: the listener hears WM_NCDESTROY
// last, and the window's own procedure is back before it hears it.
class WindowSubclass {
public:
  WindowSubclass(HWND window, WindowMessageListener &listener);
  ~WindowSubclass();
  WindowSubclass(const WindowSubclass &) = delete;
  WindowSubclass &operator=(const WindowSubclass &) = delete;

private:
  static LRESULT CALLBACK procedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
  void remove();

  HWND window_;
  WindowMessageListener &listener_;
  WNDPROC original_ = nullptr;
};

} // namespace tovmere
