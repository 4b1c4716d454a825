// tovmere's start-up program, the same on every platform: it picks the web
// view's user data folder, joins the desktop session, opens the window with
// the page and runs it until the user closes it. Platform services come
// through system.h, desktop.h and alert.h.
#include "alert.h"
#include "desktop.h"
#include "page_text.h"
#include "runtime_message.h"
#include "system.h"
#include "user_data_folder.h"
#include "webview/webview.h"

int main() {
  using namespace tovmere;

  // The view needs a single-threaded COM apartment before anything exists.
  prepareMainThread();

  const std::string temporaryFolder = systemTemporaryFolder();
  const std::optional<std::string> localAppData = environmentVariable("LocalAppData");

  WindowSettings settings;
  settings.debug = false;
  settings.userDataFolder = userDataFolder(localAppData, temporaryFolder);
  settings.autoFocus = true;
  settings.title = "tovmere";
  settings.applicationId = TOVMERE_APPLICATION_ID;
  settings.width = 1000;
  settings.height = 850;
  settings.iconResourceId = 1;
  settings.centre = true;

  // One program per desktop session: a second start brings the first one's
  // window forward and ends.
  const std::unique_ptr<DesktopSession> desktop = DesktopSession::join(settings);
  if (!desktop)
    return 0;

  const std::unique_ptr<WebView> view = WebView::create(settings);
  if (!view) {
    desktop->viewFailed();
    alert(runtimeMessage());
    return 1;
  }
  desktop->attach(*view);
  view->setSizeHint(440, 580, SizeHint::Minimum);
  view->loadPage(pageText());
  const RunEnd end = view->run();
  view->destroy();
  if (end == RunEnd::viewLost) {
    alert(viewLostMessage());
    return 1;
  }
  return 0;
}
