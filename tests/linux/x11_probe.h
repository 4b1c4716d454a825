#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

// Xlib's own header stays out: its macros clash with GoogleTest's.
struct _XDisplay;

namespace tovmere::test {

using Window = unsigned long; // an X window id

struct Rect {
  int x = 0;
  int y = 0;
  int width = 0;
  int height = 0;
};

struct WindowClass {
  std::string instance;
  std::string name;
};

// A screenshot as 0xRRGGBB pixels, row by row.
struct Image {
  int width = 0;
  int height = 0;
  std::vector<std::uint32_t> pixels;
  std::uint32_t at(int x, int y) const { return pixels[static_cast<size_t>(y) * width + x]; }
};

// Watches and drives the windows of one X display from outside, as a user
// and a window manager would.
class X11Probe {
public:
  explicit X11Probe(const char *display = nullptr);
  ~X11Probe();
  X11Probe(const X11Probe &) = delete;
  X11Probe &operator=(const X11Probe &) = delete;

  bool connected() const { return display_ != nullptr; }
  Rect screen() const;

  // A viewable top-level window with exactly this title, once one appears.
  std::optional<Window> waitForWindow(const std::string &title, std::chrono::milliseconds timeout);
  std::string title(Window window);
  // WM_CLASS: the instance and the class a desktop matches to its entries.
  WindowClass windowClass(Window window);
  Rect geometry(Window window);                   // in root coordinates
  std::optional<Rect> minimumSize(Window window); // width and height of WM_NORMAL_HINTS
  int iconCount(Window window);                   // pictures in _NET_WM_ICON
  std::vector<Window> viewableTopLevels();

  // The polite close of a window manager's close box (WM_DELETE_WINDOW).
  void requestClose(Window window);
  // Gives the window the keyboard focus, as a window manager does when it
  // activates a window; 0 gives it to no window.
  void focus(Window window);
  // The window that has the keyboard focus, or 0 for none.
  Window focused();
  void click(int rootX, int rootY, unsigned button);
  // Moves the pointer without a click, e.g. off a button that would show
  // its hover colour.
  void movePointer(int rootX, int rootY);
  void pressKey(const char *keysym);
  Image capture(Window window);
  // Asks the window manager to minimise the window, as its minimise button
  // does; true once the window is no longer viewable. Needs a window manager.
  bool minimize(Window window, std::chrono::milliseconds timeout);

private:
  _XDisplay *display_;
};

bool savePng(const Image &image, const std::string &path);
// A picture from a PNG file; an empty image when it cannot be read.
Image loadPng(const std::string &path);

} // namespace tovmere::test
