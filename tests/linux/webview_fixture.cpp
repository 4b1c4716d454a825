// A window of the Linux web view component showing a page read from a file,
// for tests that need a page of their own:
//   webview_fixture <title> <page.html> [--debug]
#include "webview/webview.h"

#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>

// Says on stderr when the view is ready, and when the page restarts or is
// lost, for the tests to read.
class RestartReporter : public tovmere::WebViewObserver {
public:
  void pageRestarting() override { std::fputs("webview_fixture: page restarting\n", stderr); }
  void pageLost() override { std::fputs("webview_fixture: page lost\n", stderr); }
};

int main(int argc, char **argv) {
  if (argc < 3)
    return 2;
  std::ifstream file(argv[2], std::ios::binary);
  std::ostringstream page;
  page << file.rdbuf();

  tovmere::WindowSettings settings;
  settings.debug = argc > 3 && std::strcmp(argv[3], "--debug") == 0;
  settings.title = argv[1];
  settings.width = 600;
  settings.height = 450;
  settings.iconResourceId = 1;
  const auto view = tovmere::WebView::create(settings);
  if (!view)
    return 1;
  // Its web process has started and shown a first document.
  std::fputs("webview_fixture: the view is ready\n", stderr);
  RestartReporter reporter;
  view->setObserver(&reporter);
  view->loadPage(page.str());
  const tovmere::RunEnd end = view->run();
  view->destroy();
  if (end == tovmere::RunEnd::viewLost)
    std::fputs("webview_fixture: the view is lost\n", stderr);
  return end == tovmere::RunEnd::closed ? 0 : 1;
}
