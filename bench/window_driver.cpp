// Drives and reads one top-level window of an X display from outside, as a
// user would, for the benchmarks that run the real program. One command per
// line on stdin, one answer line on stdout; coordinates are the window's own.
//
//   window <title> <seconds>        -> window <x> <y> <width> <height> | none
//   ready <seconds>                 -> ok <x> <y> <width> <height> | none
//                                      (waits for the accent "Play session" button)
//   play                            -> ok (clicks that button)
//   meter                           -> <accent pixels in the level meter>
//   click <x> <y>                   -> ok
//   changes <ms> <x> <y> <w> <h>    -> <pixels that differ between two shots>
//   save <path.png>                 -> ok | failed
//   minimize <seconds>              -> ok | failed (the window manager's minimise)
//   close                           -> ok (the window manager's close request)
#include "page_pixels.h"
#include "x11_probe.h"

#include <X11/Xlib.h>

#include <algorithm>
#include <chrono>
#include <iostream>
#include <optional>
#include <sstream>
#include <string>
#include <thread>

using namespace tovmere::test;

namespace {

constexpr std::uint32_t accent = 0xcbff92;

std::string command; // the one being answered

// A window may change or go while it is being read; Xlib's default would end
// the driver on the first such error.
int reportError(Display *display, XErrorEvent *error) {
  char text[256];
  XGetErrorText(display, error->error_code, text, sizeof text);
  std::cerr << "window_driver: X error during \"" << command << "\": " << text << std::endl;
  return 0;
}

} // namespace

int main() {
  XSetErrorHandler(reportError);
  X11Probe x11;
  if (!x11.connected()) {
    std::cout << "no display" << std::endl;
    return 1;
  }
  Window window = 0;
  std::optional<Rect> play;
  std::string line;
  while (std::getline(std::cin, line)) {
    std::istringstream words(line);
    words >> command;
    if (command == "window") {
      std::string title;
      int seconds = 60;
      words >> title >> seconds;
      window = x11.waitForWindow(title, std::chrono::seconds(seconds)).value_or(0);
      if (!window) {
        std::cout << "none" << std::endl;
        continue;
      }
      const Rect area = x11.geometry(window);
      std::cout << "window " << area.x << ' ' << area.y << ' ' << area.width << ' ' << area.height
                << std::endl;
    } else if (!window) {
      std::cout << "no window" << std::endl;
    } else if (command == "ready") {
      int seconds = 60;
      words >> seconds;
      const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
      while (!(play = solidBlock(x11.capture(window), accent, 24, 80, 25)) &&
             std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(250));
      if (!play) {
        std::cout << "none" << std::endl;
        continue;
      }
      std::cout << "ok " << play->x << ' ' << play->y << ' ' << play->width << ' ' << play->height
                << std::endl;
    } else if (command == "play") {
      if (!play) {
        std::cout << "none" << std::endl;
        continue;
      }
      const Rect area = x11.geometry(window);
      x11.click(area.x + play->x + play->width / 2, area.y + play->y + play->height / 2, 1);
      std::cout << "ok" << std::endl;
    } else if (command == "meter") {
      const Image shot = x11.capture(window);
      int count = 0;
      if (play)
        for (int y = play->y + play->height; y < play->y + play->height + 100 && y < shot.height;
             ++y)
          for (int x = play->x; x < play->x + 260 && x < shot.width; ++x)
            count += closeTo(shot.at(x, y), accent, 60);
      std::cout << count << std::endl;
    } else if (command == "click") {
      int x = 0, y = 0;
      words >> x >> y;
      const Rect area = x11.geometry(window);
      x11.click(area.x + x, area.y + y, 1);
      std::cout << "ok" << std::endl;
    } else if (command == "changes") {
      int ms = 0;
      Rect area;
      words >> ms >> area.x >> area.y >> area.width >> area.height;
      const Image before = x11.capture(window);
      std::this_thread::sleep_for(std::chrono::milliseconds(ms));
      std::cout << differingPixels(before, x11.capture(window), area) << std::endl;
    } else if (command == "save") {
      std::string path;
      words >> path;
      std::cout << (savePng(x11.capture(window), path) ? "ok" : "failed") << std::endl;
    } else if (command == "minimize") {
      int seconds = 10;
      words >> seconds;
      std::cout << (x11.minimize(window, std::chrono::seconds(seconds)) ? "ok" : "failed")
                << std::endl;
    } else if (command == "close") {
      x11.requestClose(window);
      window = 0;
      std::cout << "ok" << std::endl;
    } else {
      std::cout << "unknown command" << std::endl;
    }
  }
  return 0;
}
