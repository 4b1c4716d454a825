// The Linux desktop session over a page read from a file, for tests of how
// the desktop hears a transport that the real page cannot be made to show
// quickly (a session that ends, a Stop that fails):
//   desktop_fixture <page.html>
// It joins the session as "tovmere" under an application id of its own.
#include "desktop.h"
#include "webview/webview.h"

#include <fstream>
#include <sstream>

int main(int argc, char **argv) {
  if (argc < 2)
    return 2;
  std::ifstream file(argv[1], std::ios::binary);
  std::ostringstream page;
  page << file.rdbuf();

  tovmere::WindowSettings settings;
  settings.title = "tovmere";
  settings.applicationId = "org.tovmere.Tovmere.Fixture";
  settings.width = 600;
  settings.height = 450;
  const auto desktop = tovmere::DesktopSession::join(settings);
  if (!desktop)
    return 0;
  const auto view = tovmere::WebView::create(settings);
  if (!view)
    return 1;
  desktop->attach(*view);
  view->loadPage(page.str());
  const tovmere::RunEnd end = view->run();
  view->destroy();
  return end == tovmere::RunEnd::closed ? 0 : 1;
}
