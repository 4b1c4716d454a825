#pragma once

#include "view_visibility.h"

#include <memory>
#include <string>
#include <string_view>

namespace tovmere {

enum class SizeHint { Minimum };

// How the window's message loop ended.
enum class RunEnd {
  closed,   // the user closed the window
  viewLost, // the web engine kept failing (restart_budget.h), or could not be
            // made again: no view is left
};

// What the owner of a view hears from it. Every call comes on the main
// thread, from inside run().
class WebViewObserver {
public:
  // The web engine ended the page (its process died, or hung and was ended:
  // hang_watch.h) and the component is loading the page again, which starts
  // afresh as it did at start-up.
  virtual void pageRestarting() {}
  // The web engine ended the page and the view is given up for good: no
  // page runs any more, and run() is about to return RunEnd::viewLost.
  virtual void pageLost() {}
  // A host script (WebView::addHostScript) sent this text to the host.
  virtual void messageReceived(std::string_view /*message*/) {}

protected:
  ~WebViewObserver() = default;
};

// What the host asks of the window and its view when they are made.
struct WindowSettings {
  bool debug = false;         // default context menus and developer tools
  std::string userDataFolder; // UTF-8; where the view keeps its data, if anywhere
  bool autoFocus = true;      // activating the window moves focus into the view
  std::string title;          // UTF-8
  int width = 0;              // outer size, physical pixels
  int height = 0;
  int iconResourceId = 0;
  bool centre = true; // on the primary display
  // The reverse-DNS name the desktop knows the program by: on Linux the
  // window's class and Wayland app id, so that docks match the window to its
  // installed desktop entry. Empty: the title. The Windows window has no use
  // for it (the Windows desktop session names its shared objects after it).
  std::string applicationId;
};

// One top-level window that hosts a system web view. Each platform has its own
// backend in a folder beside this file; nothing platform-specific leaks out.
class WebView {
public:
  // Makes and shows the window with its view, or returns null when no view
  // could be made.
  static std::unique_ptr<WebView> create(const WindowSettings &settings);

  virtual ~WebView() = default;
  virtual void setSizeHint(int width, int height, SizeHint hint) = 0;
  // Shows a document given as UTF-8 text; returns at once.
  virtual void loadPage(std::string_view document) = 0;
  // Who hears the view's events; null for nobody. Not owned: it must outlive
  // the view's loop.
  virtual void setObserver(WebViewObserver *observer) = 0;
  // Adds a host script: the program's own script, run in every document the
  // view shows from the document's start, before the page's scripts. Host
  // scripts run in a script world of their own: they share the page's
  // document (its elements and events) but none of its script globals, the
  // page's content policy does not govern them, and the page cannot reach
  // them. There `window.external.invoke(text)` sends text to the observer's
  // messageReceived(). Host scripts given before loadPage() run in its first
  // document. Where the web engine cannot keep them apart from the page (a
  // WebView2 runtime older than 88), they are off: they never run, no
  // message comes, and runHostScript() does nothing.
  virtual void addHostScript(std::string_view script) = 0;
  // Runs a script in the host scripts' world of the current document;
  // returns at once, and its result is dropped.
  virtual void runHostScript(std::string_view script) = 0;
  // What the desktop says of the screen now: locked or behind the
  // screensaver, and the display's power. The view is drawn only while
  // somebody could see it (view_visibility.h); otherwise the page sees itself
  // hidden, as when the window is minimised, and its sound plays on. The state
  // holds for every view made from now on, one made again after a failure too.
  virtual void setScreenState(ScreenState state) = 0;
  // The platform's own window: a GtkWindow * on Linux, an HWND on Windows;
  // null once the window is gone.
  virtual void *nativeWindow() = 0;
  // Runs the window's message loop until the window is closed, or until the
  // view is lost for good.
  //
  // What a caller can rely on when the web engine fails while run() runs
  // (its process dies, or stops answering for the limit of hang_watch.h):
  // the loop goes on; the observer hears pageRestarting(); the same window
  // shows the last document given to loadPage() again, as it was when first
  // loaded (nothing of the failed page's state survives), without any call
  // from the caller. When failures come too often (restart_budget.h), or the
  // view cannot be made again, the observer hears pageLost() and run()
  // returns viewLost; the window then shows no working page, and destroy()
  // is all that is left to call. A failure before create() returns is no
  // view at all: create() returns null.
  virtual RunEnd run() = 0;
  virtual void destroy() = 0;
};

} // namespace tovmere
