/*
 * Looks at and drives windows over one X connection: it finds them among the root's children,
 * reads their properties and geometry, sends them events or fake input through XTest, and copies
 * their pixels off the screen. Calls that only send requests end with XFlush, since Xlib would
 * otherwise hold them in its buffer. Waiting is done by polling every 100 ms. savePng() and
 * loadPng() need no display; they carry an Image to and from disk in the same 0xRRGGBB form that
 * capture() produces.
 */
#include "x11_probe.h"

#include <X11/Xatom.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <gdk-pixbuf/gdk-pixbuf.h>

#include <thread>

namespace tovmere::test {
namespace {

// The handler that was in place before ours; it gets the errors that ours does not swallow.
XErrorHandler otherErrors = nullptr;

// Windows come and go while the probe reads them (a program may make and
// drop a window it never shows): one that is gone by the time it is asked
// about is no error here; the call then reports failure. Xlib's default
// would end the process.
int ignoreVanishedWindows(Display *display, XErrorEvent *error) {
  if (error->error_code == BadWindow)
    return 0;
  return otherErrors ? otherErrors(display, error) : 0;
}

} // namespace

X11Probe::X11Probe(const char *display) : display_(XOpenDisplay(display)) {
  // Xlib has one error handler for the whole process, so it is installed once, for the first
  // probe. A second installation would store our handler in otherErrors, and it would then call
  // itself without end. It also covers other connections, such as that of X11Desktop.
  static const bool installed = [] {
    otherErrors = XSetErrorHandler(ignoreVanishedWindows);
    return true;
  }();
  (void)installed;
}

X11Probe::~X11Probe() {
  if (display_)
    XCloseDisplay(display_);
}

Rect X11Probe::screen() const {
  const int screen = DefaultScreen(display_);
  return {0, 0, DisplayWidth(display_, screen), DisplayHeight(display_, screen)};
}

std::string X11Probe::title(Window window) {
  XTextProperty property{};
  std::string text;
  if (XGetWMName(display_, window, &property) && property.value) {
    text.assign(reinterpret_cast<const char *>(property.value), property.nitems);
    XFree(property.value);
  }
  return text;
}

WindowClass X11Probe::windowClass(Window window) {
  XClassHint hint{};
  WindowClass result;
  if (XGetClassHint(display_, window, &hint)) {
    // A std::string must not be built from a null pointer, hence the fallbacks. The strings are
    // copied here, before Xlib's are freed.
    result = {hint.res_name ? hint.res_name : "", hint.res_class ? hint.res_class : ""};
    XFree(hint.res_name);
    XFree(hint.res_class);
  }
  return result;
}

// Only direct children of the root, in stacking order from bottom to top. Under a window manager
// that adds frames these are the frames, not the clients; X11Desktop::waitForClient() looks
// deeper.
std::vector<Window> X11Probe::viewableTopLevels() {
  Window root = 0, parent = 0, *children = nullptr;
  unsigned count = 0;
  std::vector<Window> viewable;
  if (XQueryTree(display_, DefaultRootWindow(display_), &root, &parent, &children, &count)) {
    for (unsigned i = 0; i < count; ++i) {
      XWindowAttributes attributes{};
      // A window that vanished since the list was made fails here and is left out.
      if (XGetWindowAttributes(display_, children[i], &attributes) &&
          attributes.map_state == IsViewable)
        viewable.push_back(children[i]);
    }
    XFree(children);
  }
  return viewable;
}

std::optional<Window> X11Probe::waitForWindow(const std::string &wanted,
                                              std::chrono::milliseconds timeout) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  do {
    for (Window window : viewableTopLevels())
      if (title(window) == wanted)
        return window;
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  } while (std::chrono::steady_clock::now() < deadline);
  return std::nullopt;
}

Rect X11Probe::geometry(Window window) {
  XWindowAttributes attributes{};
  XGetWindowAttributes(display_, window, &attributes);
  int x = 0, y = 0;
  Window child = 0;
  // The attributes give a position relative to the parent, so the window's own origin is
  // translated instead: a borderless client at (4, 28) in a borderless frame at (100, 50) gives
  // (104, 78).
  XTranslateCoordinates(display_, window, DefaultRootWindow(display_), 0, 0, &x, &y, &child);
  return {x, y, attributes.width, attributes.height};
}

std::optional<Rect> X11Probe::minimumSize(Window window) {
  XSizeHints hints{};
  long supplied = 0;
  // The size fields mean something only when the window set the PMinSize flag.
  if (!XGetWMNormalHints(display_, window, &hints, &supplied) || !(hints.flags & PMinSize))
    return std::nullopt;
  return Rect{0, 0, hints.min_width, hints.min_height};
}

int X11Probe::iconCount(Window window) {
  const Atom icon = XInternAtom(display_, "_NET_WM_ICON", False);
  Atom type = 0;
  int format = 0;
  unsigned long items = 0, after = 0;
  unsigned char *data = nullptr;
  if (XGetWindowProperty(display_, window, icon, 0, 1 << 24, False, XA_CARDINAL, &type, &format,
                         &items, &after, &data) != Success ||
      !data)
    return 0;
  // Each picture: width, height, then width * height pixels.
  const auto *values = reinterpret_cast<const unsigned long *>(data);
  int pictures = 0;
  // Hops from header to header, reading one only if both its values are there. With a 16x16 and a
  // 32x32 picture there are 1284 items: i goes 0, 258, 1284, and the count is 2.
  for (unsigned long i = 0; i + 2 <= items; ++pictures)
    i += 2 + values[i] * values[i + 1];
  XFree(data);
  return pictures;
}

void X11Probe::requestClose(Window window) {
  XEvent event{};
  event.xclient.type = ClientMessage;
  event.xclient.window = window;
  event.xclient.message_type = XInternAtom(display_, "WM_PROTOCOLS", False);
  event.xclient.format = 32;
  event.xclient.data.l[0] = static_cast<long>(XInternAtom(display_, "WM_DELETE_WINDOW", False));
  event.xclient.data.l[1] = CurrentTime;
  // With an empty event mask the server delivers the event to the client that created the window.
  XSendEvent(display_, window, False, NoEventMask, &event);
  XFlush(display_);
}

void X11Probe::focus(Window window) {
  // The window has to be viewable, or the server answers BadMatch, which our error handler passes
  // on.
  XSetInputFocus(display_, window, RevertToParent, CurrentTime);
  XFlush(display_);
}

Window X11Probe::focused() {
  Window window = 0;
  int revert = 0;
  XGetInputFocus(display_, &window, &revert);
  // PointerRoot is a special value, not a window id: the keys then go to whichever window is under
  // the pointer.
  return window == PointerRoot ? 0 : window;
}

void X11Probe::click(int rootX, int rootY, unsigned button) {
  // The motion comes first because a fake button event acts where the pointer is.
  XTestFakeMotionEvent(display_, DefaultScreen(display_), rootX, rootY, CurrentTime);
  XTestFakeButtonEvent(display_, button, True, CurrentTime);
  XTestFakeButtonEvent(display_, button, False, CurrentTime);
  XFlush(display_);
}

bool X11Probe::minimize(Window window, std::chrono::milliseconds timeout) {
  XIconifyWindow(display_, window, DefaultScreen(display_));
  XFlush(display_);
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  do {
    XWindowAttributes attributes{};
    // A window that is gone altogether counts as no longer viewable too.
    if (!XGetWindowAttributes(display_, window, &attributes) || attributes.map_state != IsViewable)
      return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  } while (std::chrono::steady_clock::now() < deadline);
  return false;
}

void X11Probe::movePointer(int rootX, int rootY) {
  XTestFakeMotionEvent(display_, DefaultScreen(display_), rootX, rootY, CurrentTime);
  XFlush(display_);
}

// Takes an X keysym name such as "Escape". Only the key itself goes down and up, with no modifier
// held.
void X11Probe::pressKey(const char *keysym) {
  const KeyCode code = XKeysymToKeycode(display_, XStringToKeysym(keysym));
  XTestFakeKeyEvent(display_, code, True, CurrentTime);
  XTestFakeKeyEvent(display_, code, False, CurrentTime);
  XFlush(display_);
}

// Whatever covers the window is in the picture as well. The window's area has to lie within the
// screen, as XGetImage demands. Gives an empty image when no shot comes back.
Image X11Probe::capture(Window window) {
  const Rect area = geometry(window);
  Image image;
  // Read from the root window: what is on screen, whatever draws it.
  XImage *shot = XGetImage(display_, DefaultRootWindow(display_), area.x, area.y,
                           static_cast<unsigned>(area.width), static_cast<unsigned>(area.height),
                           AllPlanes, ZPixmap);
  if (!shot)
    return image;
  image.width = area.width;
  image.height = area.height;
  image.pixels.reserve(static_cast<size_t>(area.width) * area.height);
  // Row by row, as Image::at() expects when it computes y * width + x. The mask keeps the low 24
  // bits: 0xFF204060 becomes 0x204060.
  for (int y = 0; y < area.height; ++y)
    for (int x = 0; x < area.width; ++x)
      image.pixels.push_back(static_cast<std::uint32_t>(XGetPixel(shot, x, y) & 0xFFFFFF));
  XDestroyImage(shot);
  return image;
}

// Returns false for an empty image too, since no pixbuf can be made with a width or height of 0.
bool savePng(const Image &image, const std::string &path) {
  GdkPixbuf *pixbuf = gdk_pixbuf_new(GDK_COLORSPACE_RGB, FALSE, 8, image.width, image.height);
  if (!pixbuf)
    return false;
  const int stride = gdk_pixbuf_get_rowstride(pixbuf);
  guchar *rows = gdk_pixbuf_get_pixels(pixbuf);
  for (int y = 0; y < image.height; ++y)
    for (int x = 0; x < image.width; ++x) {
      const std::uint32_t pixel = image.at(x, y);
      // Rows can be padded, so the step from one to the next is the stride, not width * 3. The
      // casts keep the low byte: 0x204060 is written as 0x20, 0x40, 0x60.
      guchar *out = rows + y * stride + x * 3;
      out[0] = static_cast<guchar>(pixel >> 16);
      out[1] = static_cast<guchar>(pixel >> 8);
      out[2] = static_cast<guchar>(pixel);
    }
  const bool saved = gdk_pixbuf_save(pixbuf, path.c_str(), "png", nullptr, nullptr);
  g_object_unref(pixbuf);
  return saved;
}

Image loadPng(const std::string &path) {
  Image image;
  GdkPixbuf *pixbuf = gdk_pixbuf_new_from_file(path.c_str(), nullptr);
  if (!pixbuf)
    return image;
  image.width = gdk_pixbuf_get_width(pixbuf);
  image.height = gdk_pixbuf_get_height(pixbuf);
  const int stride = gdk_pixbuf_get_rowstride(pixbuf);
  // Three channels, or four when the file has alpha. The step between pixels must follow this;
  // alpha itself is dropped, not blended.
  const int channels = gdk_pixbuf_get_n_channels(pixbuf);
  const guchar *rows = gdk_pixbuf_get_pixels(pixbuf);
  image.pixels.reserve(static_cast<size_t>(image.width) * image.height);
  for (int y = 0; y < image.height; ++y)
    for (int x = 0; x < image.width; ++x) {
      const guchar *in = rows + y * stride + x * channels;
      image.pixels.push_back(static_cast<std::uint32_t>(in[0] << 16 | in[1] << 8 | in[2]));
    }
  g_object_unref(pixbuf);
  return image;
}

} // namespace tovmere::test
