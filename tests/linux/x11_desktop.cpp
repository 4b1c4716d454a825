/*
 * Plays the part of a desktop for tests: it puts up a dock window with a strut, reads back what
 * the window manager publishes on the root window, and finds clients and their frames in the
 * window tree. The methods share one X connection, opened in the constructor, and use it
 * unchecked, so connected() has to be true before they are called. waitForClient() gives the id of
 * a client, which frame() then turns into the outer window.
 */
#include "x11_desktop.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <functional>
#include <thread>

namespace tovmere::test {

X11Desktop::X11Desktop() : display_(XOpenDisplay(nullptr)) {}

X11Desktop::~X11Desktop() {
  if (display_)
    XCloseDisplay(display_);
}

// The panel belongs to this connection, so it stays up until the destructor closes the display. On
// a 1920x1080 screen a height of 48 puts it at y = 1032, with 48 as the strut's bottom entry and 0
// to 1919 as its span.
void X11Desktop::addBottomPanel(int height) {
  const int screen = DefaultScreen(display_);
  const int width = DisplayWidth(display_, screen);
  const int screenHeight = DisplayHeight(display_, screen);
  panel_ = XCreateSimpleWindow(display_, RootWindow(display_, screen), 0, screenHeight - height,
                               width, height, 0, 0, 0x303030);
  const Atom type = XInternAtom(display_, "_NET_WM_WINDOW_TYPE", False);
  const Atom dock = XInternAtom(display_, "_NET_WM_WINDOW_TYPE_DOCK", False);
  // Xlib takes 32-bit property items as an array of long, whatever the size of long; an Atom has
  // that size, and the strut below is long for the same reason.
  XChangeProperty(display_, panel_, type, XA_ATOM, 32, PropModeReplace,
                  reinterpret_cast<const unsigned char *>(&dock), 1);
  // left, right, top, bottom, then the start and end of each along its edge.
  const long strut[12] = {0, 0, 0, height, 0, 0, 0, 0, 0, 0, 0, width - 1};
  XChangeProperty(display_, panel_, XInternAtom(display_, "_NET_WM_STRUT_PARTIAL", False),
                  XA_CARDINAL, 32, PropModeReplace, reinterpret_cast<const unsigned char *>(strut),
                  12);
  // The older property holds just the first four values, the widths without their spans.
  XChangeProperty(display_, panel_, XInternAtom(display_, "_NET_WM_STRUT", False), XA_CARDINAL, 32,
                  PropModeReplace, reinterpret_cast<const unsigned char *>(strut), 4);
  // Mapped after its properties are set, so that the window manager finds the type and the strut
  // when it first handles the window.
  XMapWindow(display_, panel_);
  XFlush(display_);
}

bool X11Desktop::windowManagerRuns() {
  Atom type = 0;
  int format = 0;
  unsigned long items = 0, after = 0;
  unsigned char *data = nullptr;
  // A property that is not set still gives Success, but with no data, hence the second test.
  if (XGetWindowProperty(display_, DefaultRootWindow(display_),
                         XInternAtom(display_, "_NET_SUPPORTING_WM_CHECK", False), 0, 1, False,
                         XA_WINDOW, &type, &format, &items, &after, &data) != Success ||
      !data)
    return false;
  XFree(data);
  return items == 1;
}

std::optional<Rect> X11Desktop::workArea() {
  Atom type = 0;
  int format = 0;
  unsigned long items = 0, after = 0;
  unsigned char *data = nullptr;
  // The length counts 32-bit items: four of them are x, y, width and height of the first desktop.
  if (XGetWindowProperty(display_, DefaultRootWindow(display_),
                         XInternAtom(display_, "_NET_WORKAREA", False), 0, 4, False, XA_CARDINAL,
                         &type, &format, &items, &after, &data) != Success ||
      !data)
    return std::nullopt;
  std::optional<Rect> area;
  if (items >= 4) {
    const long *values = reinterpret_cast<const long *>(data);
    area = Rect{static_cast<int>(values[0]), static_cast<int>(values[1]),
                static_cast<int>(values[2]), static_cast<int>(values[3])};
  }
  XFree(data);
  return area;
}

std::optional<Window> X11Desktop::waitForClient(const std::string &title,
                                                std::chrono::milliseconds timeout) {
  // Compares WM_NAME byte by byte over its full length. Viewable means that the window and its
  // ancestors are mapped, so a client in a frame not yet shown does not match.
  const auto titled = [&](Window window) {
    XTextProperty property{};
    bool same = false;
    if (XGetWMName(display_, window, &property) && property.value) {
      same = title == std::string(reinterpret_cast<const char *>(property.value), property.nitems);
      XFree(property.value);
    }
    XWindowAttributes attributes{};
    return same && XGetWindowAttributes(display_, window, &attributes) &&
           attributes.map_state == IsViewable;
  };
  // Depth first, a window before its children. It is a std::function because the lambda calls
  // itself by name.
  const std::function<std::optional<Window>(Window, int)> search =
      [&](Window window, int depth) -> std::optional<Window> {
    if (titled(window))
      return window;
    Window root = 0, parent = 0, *children = nullptr;
    unsigned count = 0;
    std::optional<Window> found;
    // The root has depth 0, so windows down to depth 4 are tested, which leaves room for frames
    // that nest the client.
    if (depth < 4 && XQueryTree(display_, window, &root, &parent, &children, &count)) {
      for (unsigned i = 0; i < count && !found; ++i)
        found = search(children[i], depth + 1);
      XFree(children);
    }
    return found;
  };
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  // Searches at least once, even with a timeout of zero.
  do {
    if (const std::optional<Window> client = search(DefaultRootWindow(display_), 0))
      return client;
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  } while (std::chrono::steady_clock::now() < deadline);
  return std::nullopt;
}

Window X11Desktop::frame(Window client) {
  // The frame is the client's ancestor that is a child of the root.
  Window frame = client;
  for (;;) {
    Window root = 0, parent = 0, *children = nullptr;
    unsigned count = 0;
    if (!XQueryTree(display_, frame, &root, &parent, &children, &count))
      break;
    if (children)
      XFree(children);
    // The parent is 0 only for the root itself. A client without a frame stops here in the first
    // round and is returned as it is.
    if (parent == root || parent == 0)
      break;
    frame = parent;
  }
  return frame;
}

} // namespace tovmere::test
