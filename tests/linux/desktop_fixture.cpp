// The Linux desktop session over a page read from a file, for tests of how
// the desktop hears a transport that the real page cannot be made to show
// quickly (a session that ends, a Stop that fails), and of what the page is
// told of its own visibility:
//   desktop_fixture <page.html> [<visibility log>]
// It joins the session as "tovmere" under an application id of its own. With
// a log, each visibilityState the page goes through (from its start on) is
// appended to it as one line, "visible" or "hidden".
#include "desktop.h"
#include "webview/webview.h"

#include <webkit2/webkit2.h>

#include <fstream>
#include <sstream>
#include <string>

namespace {

// A host script, which the page cannot see: the page's state reaches the
// fixture as the document's title.
constexpr char visibilityReporter[] = R"(
  const show = () => { document.title = 'visibility:' + document.visibilityState; };
  document.addEventListener('visibilitychange', show);
  document.addEventListener('DOMContentLoaded', show);
)";

void onTitleChanged(WebKitWebView *view, GParamSpec *, gpointer log) {
  const std::string title = webkit_web_view_get_title(view) ? webkit_web_view_get_title(view) : "";
  const std::string prefix = "visibility:";
  if (title.rfind(prefix, 0) != 0)
    return;
  std::ofstream file(*static_cast<std::string *>(log), std::ios::app);
  file << title.substr(prefix.size()) << '\n';
}

} // namespace

int main(int argc, char **argv) {
  if (argc < 2)
    return 2;
  std::ifstream file(argv[1], std::ios::binary);
  std::ostringstream page;
  page << file.rdbuf();
  std::string visibilityLog = argc > 2 ? argv[2] : "";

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
  if (!visibilityLog.empty()) {
    auto *window = static_cast<GtkWindow *>(view->nativeWindow());
    GtkWidget *webView = gtk_bin_get_child(GTK_BIN(window));
    g_signal_connect(webView, "notify::title", G_CALLBACK(onTitleChanged), &visibilityLog);
    view->addHostScript(visibilityReporter);
  }
  desktop->attach(*view);
  view->loadPage(page.str());
  const tovmere::RunEnd end = view->run();
  view->destroy();
  return end == tovmere::RunEnd::closed ? 0 : 1;
}
