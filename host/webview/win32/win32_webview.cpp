// The web view window component on Windows: a plain Win32 window hosting a
// WebView2 controller, reached through our own loader and declarations. The
// component owns the view's life: when the runtime reports that the page's
// process or the whole browser process failed, it brings the page back, as
// far as restart_budget.h allows. A page that stops answering is found by the
// component's own questions (hang_watch.h), since the runtime notices it only
// when input reaches the page (unresponsive_reports.h). Host scripts live in a
// world of their own, made through the runtime's DevTools protocol
// (host_world.h).

#include "webview/webview.h"

#include "callback_handler.h"
#include "com_ref.h"
#include "diagnostics.h"
#include "host_world.h"
#include "runtime_loader.h"
#include "unresponsive_reports.h"
#include "utf16.h"
#include "webview/hang_watch.h"
#include "webview/restart_budget.h"
#include "webview/window_geometry.h"
#include "webview2_interfaces.h"

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <vector>

namespace tovmere {
namespace {

constexpr wchar_t windowClassName[] = L"webview";
constexpr UINT iconLoadFlags = LR_DEFAULTSIZE | LR_SHARED; // 0x8040
constexpr DWORD windowStyle = WS_OVERLAPPEDWINDOW;         // 0xCF0000

// Messages the component posts to its own window, so that it answers the
// runtime's events after the runtime's callback has returned.
constexpr UINT processFailedMessage = WM_APP + 1; // wParam: the kind, lParam: the view's number
constexpr UINT viewLostMessage = WM_APP + 2;
// The window's timer for the hang watch's checks.
constexpr UINT_PTR hangCheckTimer = 1;

// What the window procedure and the runtime's handlers share. The runtime
// may hold a handler longer than we hold the window, so this is shared
// rather than owned by either.
struct ViewState;

// What the view's host world tells it: the page may come, a message came.
class HostWorldHearing final : public HostWorldOwner {
public:
  explicit HostWorldHearing(ViewState &state) : state_(state) {}
  void hostWorldSettled() override;
  void hostMessage(std::string_view message) override;

private:
  ViewState &state_;
};

struct ViewState : std::enable_shared_from_this<ViewState> {
  HWND window = nullptr;
  bool autoFocus = true;
  bool debug = false;
  std::wstring userDataFolder;
  std::wstring page;         // as first handed over, to load it again after a failure
  bool focusPending = false; // activated before the view was ready
  bool ready = false;
  bool failed = false;     // the runtime reported a failure while the view was made at start-up
  bool windowGone = false; // destroyed, normally because the user closed it
  bool quitTaken = false;  // the quit message was taken off the queue while creating
  bool lost = false;       // the view is given up: the loop ends with RunEnd::viewLost
  bool minimised = false;  // the view stays hidden while the window is minimised
  ScreenState screen;      // what the desktop last said of the screen
  bool viewShown = true;   // what the controller was last told (a new one starts shown)
  SIZE minimumSize{0, 0};
  ComRef<webview2::Controller> controller;
  ComRef<webview2::View> view;
  unsigned viewNumber = 0; // counts the views made, so a stale view's reports are known
  bool hearingFailures = false;
  webview2::EventRegistrationToken failuresToken{};
  RestartBudget restarts;
  HangWatch hangWatch; // the page's render process, asked through the protocol
  UnresponsiveReports unresponsive;
  WebViewObserver *observer = nullptr;
  std::vector<std::string> hostScripts; // every one added, for each view made
  bool hostWorldPossible = false;       // the runtime can keep host scripts apart
  std::shared_ptr<HostWorld> hostWorld; // the current view's; null when host scripts are off
  HostWorldHearing hostWorldHearing{*this};
};

void fitViewToClientArea(ViewState &state) {
  if (!state.controller)
    return;
  RECT client{};
  GetClientRect(state.window, &client);
  state.controller->put_Bounds(client);
}

// The view is a child window and hears nothing of its parent being minimised,
// nor of the screen being locked or switched off. Hidden, it is not drawn, the
// page's animations are throttled and the runtime trims its caches; the sound
// plays on.
void showViewAsWindowIs(ViewState &state) {
  const bool shown = isViewDrawn({true, state.minimised, state.screen});
  if (!state.controller || state.viewShown == shown)
    return;
  state.viewShown = shown;
  state.controller->put_IsVisible(shown ? TRUE : FALSE);
}

void moveFocusIntoView(ViewState &state) {
  if (state.controller)
    state.controller->MoveFocus(webview2::moveFocusProgrammatic);
}

// The checks come by a timer, whose message the system hands over only when
// no other message waits: answers of the runtime come first.
void scheduleCheck(ViewState &state) {
  if (!state.hangWatch.watching()) {
    KillTimer(state.window, hangCheckTimer);
    return;
  }
  const auto wait =
      std::chrono::ceil<std::chrono::milliseconds>(state.hangWatch.due() - HangWatch::Clock::now());
  SetTimer(state.window, hangCheckTimer, static_cast<UINT>(std::max<std::int64_t>(wait.count(), 0)),
           nullptr);
}

void stopWatching(ViewState &state) {
  state.hangWatch.stop();
  scheduleCheck(state);
}

// A question the render process answers on its main thread, where the page's
// scripts run: any answer, a failure too, shows that thread turning.
void askPage(ViewState &state) {
  const std::weak_ptr<ViewState> weakState = state.weak_from_this();
  const unsigned page = state.hangWatch.page();
  const auto handler = makeHandler<webview2::ProtocolMethodCompletedHandler, HRESULT, LPCWSTR>(
      webview2::protocolMethodCompletedHandlerId, [weakState, page](HRESULT, LPCWSTR) {
        if (const auto state = weakState.lock())
          state->hangWatch.answered(page, HangWatch::Clock::now());
      });
  const devtools::MethodCall question = devtools::question();
  const HRESULT status = state.view->CallDevToolsProtocolMethod(
      toUtf16(question.method).c_str(), toUtf16(question.parameters).c_str(), handler.get());
  if (FAILED(status)) {
    // Refused by the runtime itself, which says nothing of the page.
    diagnose("the page cannot be asked whether it answers: " + failureText(status));
    stopWatching(state);
  }
}

// The page waits until its view's host world is ready, so that host scripts
// run in its very first document.
void showPage(ViewState &state) {
  if (!state.view || state.page.empty() || (state.hostWorld && !state.hostWorld->settled()))
    return;
  const HRESULT status = state.view->NavigateToString(state.page.c_str());
  if (FAILED(status)) {
    diagnose("the view refused the page: " + failureText(status));
    return;
  }
  // Asked through the protocol as long as it serves host scripts; without
  // it, the runtime's reports decide.
  if (state.hostWorld && !state.hostWorld->off()) {
    state.hangWatch.watch(HangWatch::Clock::now());
    scheduleCheck(state);
  }
}

// Ends the loop with RunEnd::viewLost; the window goes with the view.
void giveUp(ViewState &state, const std::string &why) {
  diagnose(why);
  state.lost = true;
  stopWatching(state);
  PostMessageW(state.window, viewLostMessage, 0, 0);
}

// Lets go of the view and its controller, which the runtime then closes.
void releaseView(ViewState &state) {
  if (state.hearingFailures && state.view)
    state.view->remove_ProcessFailed(state.failuresToken);
  state.hearingFailures = false;
  stopWatching(state);
  state.unresponsive.forget();
  state.hostWorld.reset(); // stops hearing the view's protocol events
  if (state.controller)
    state.controller->Close();
  state.view.reset();
  state.controller.reset();
  state.ready = false;
}

// What the component says of a failure it answers; null for the failures of
// helper processes (GPU, utility and the like), which the runtime recovers
// from by itself.
const char *failureName(webview2::ProcessFailedKind kind) {
  switch (kind) {
  case webview2::browserProcessExited:
    return "the web engine's browser process ended";
  case webview2::renderProcessExited:
    return "the page's render process ended";
  case webview2::renderProcessUnresponsive:
    return "the page's render process answers nothing";
  default:
    return nullptr;
  }
}

void HostWorldHearing::hostWorldSettled() { showPage(state_); }

void HostWorldHearing::hostMessage(std::string_view message) {
  if (state_.observer)
    state_.observer->messageReceived(message);
}

void makeViewAgain(ViewState &state);

// The runtime ended the page, or the whole view, or the page's process
// hangs (renderProcessUnresponsive here means for good). The page comes back
// as at start-up, unless the engine keeps failing (restart_budget.h).
void recover(ViewState &state, webview2::ProcessFailedKind kind) {
  const char *what = failureName(kind);
  if (!what || !state.view)
    return;
  if (!state.restarts.allowRestart(RestartBudget::Clock::now())) {
    giveUp(state, std::string(what) + " again: the view is given up");
    return;
  }
  state.unresponsive.forget();
  if (kind != webview2::renderProcessExited) {
    // The view is closed for good; a new environment brings a new browser
    // process. A hung process would not take a new page: the runtime's
    // reference has a closed and remade view as the way past what a reload
    // cannot mend.
    diagnose(std::string(what) + ": the view is made again");
    releaseView(state);
    makeViewAgain(state);
    return;
  }
  // Loaded again from the text kept (a reload would bring back the empty
  // document the page was loaded over, not the page).
  // The view keeps its host world's setup and scripts; the new document gets
  // a host world of its own, which the runtime reports.
  diagnose(std::string(what) + ": the page is loaded again");
  if (state.hostWorld)
    state.hostWorld->forgetContext();
  showPage(state);
  if (state.observer)
    state.observer->pageRestarting();
}

// Input went unanswered (unresponsive_reports.h): a busy page plays on.
void heardUnresponsive(ViewState &state) {
  switch (state.unresponsive.report(UnresponsiveReports::Clock::now())) {
  case UnresponsiveReports::Verdict::began:
    diagnose("the page's render process leaves input unanswered: waiting for it");
    break;
  case UnresponsiveReports::Verdict::lasting:
    if (!state.hangWatch.watching())
      recover(state, webview2::renderProcessUnresponsive);
    break;
  case UnresponsiveReports::Verdict::goesOn:
    break;
  }
}

void checkHang(ViewState &state) {
  switch (state.hangWatch.check(HangWatch::Clock::now())) {
  case HangWatch::Verdict::ask:
    askPage(state);
    break;
  case HangWatch::Verdict::hung:
    recover(state, webview2::renderProcessUnresponsive);
    break;
  case HangWatch::Verdict::wait:
    break;
  }
  scheduleCheck(state);
}

LRESULT CALLBACK windowProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  auto *state = reinterpret_cast<ViewState *>(GetWindowLongPtrW(window, GWLP_USERDATA));
  if (!state)
    return DefWindowProcW(window, message, wParam, lParam);

  switch (message) {
  case WM_MOVE:
  case WM_MOVING:
    if (state->controller)
      state->controller->NotifyParentWindowPositionChanged();
    return 0;
  case WM_SIZE:
    if (wParam == SIZE_MINIMIZED) {
      state->minimised = true;
      showViewAsWindowIs(*state);
      return 0;
    }
    if (wParam == SIZE_RESTORED || wParam == SIZE_MAXIMIZED) {
      state->minimised = false;
      showViewAsWindowIs(*state);
    }
    fitViewToClientArea(*state);
    return 0;
  case WM_ACTIVATE:
    // The low word says whether the window is activated; the high word only
    // says whether it is minimised, as it is when minimising deactivates it.
    if (LOWORD(wParam) != WA_INACTIVE && state->autoFocus) {
      if (state->ready)
        moveFocusIntoView(*state);
      else
        state->focusPending = true;
    }
    return 0;
  case WM_CLOSE:
    DestroyWindow(window);
    return 0;
  case WM_DESTROY:
    state->windowGone = true;
    PostQuitMessage(0);
    return 0;
  case WM_GETMINMAXINFO:
    if (state->minimumSize.cx > 0 && state->minimumSize.cy > 0) {
      auto *limits = reinterpret_cast<MINMAXINFO *>(lParam);
      limits->ptMinTrackSize.x = state->minimumSize.cx;
      limits->ptMinTrackSize.y = state->minimumSize.cy;
    }
    return 0;
  case WM_NCLBUTTONDOWN:
    SetFocus(window);
    return DefWindowProcW(window, message, wParam, lParam);
  case processFailedMessage:
    if (static_cast<unsigned>(lParam) != state->viewNumber)
      return 0;
    if (wParam == webview2::renderProcessUnresponsive)
      heardUnresponsive(*state);
    else
      recover(*state, static_cast<webview2::ProcessFailedKind>(wParam));
    return 0;
  case WM_TIMER:
    if (wParam != hangCheckTimer)
      return DefWindowProcW(window, message, wParam, lParam);
    checkHang(*state);
    return 0;
  case viewLostMessage:
    if (state->observer)
      state->observer->pageLost();
    releaseView(*state);
    DestroyWindow(window);
    return 0;
  default:
    return DefWindowProcW(window, message, wParam, lParam);
  }
}

HWND createWindow(const WindowSettings &settings) {
  const HINSTANCE module = GetModuleHandleW(nullptr);
  const auto icon = static_cast<HICON>(LoadImageW(module, MAKEINTRESOURCEW(settings.iconResourceId),
                                                  IMAGE_ICON, 0, 0, iconLoadFlags));

  WNDCLASSEXW windowClass{};
  windowClass.cbSize = sizeof windowClass;
  windowClass.lpfnWndProc = windowProcedure;
  windowClass.hInstance = module;
  windowClass.hIcon = icon;
  windowClass.hIconSm = icon;
  windowClass.lpszClassName = windowClassName;
  // Registering twice fails harmlessly; the class from the first time serves.
  RegisterClassExW(&windowClass);

  int x = CW_USEDEFAULT;
  int y = CW_USEDEFAULT;
  if (settings.centre) {
    const WindowOrigin origin =
        centredOrigin(GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN), settings.width,
                      settings.height);
    x = origin.x;
    y = origin.y;
  }
  return CreateWindowExW(0, windowClassName, toUtf16(settings.title).c_str(), windowStyle, x, y,
                         settings.width, settings.height, nullptr, nullptr, module, nullptr);
}

// Switching these off must work: a view that keeps its developer tools is not
// one we may show, so the process ends here, without the runtime message.
void switchOffDebugging(webview2::View &view) {
  ComRef<webview2::Settings> settings;
  HRESULT status = view.get_Settings(settings.put());
  if (FAILED(status) || !settings) {
    diagnose("the view's settings could not be read: " + failureText(status));
    std::exit(1);
  }
  status = settings->put_AreDevToolsEnabled(FALSE);
  if (FAILED(status)) {
    diagnose("the view refused to switch off its developer tools: " + failureText(status));
    std::exit(1);
  }
  status = settings->put_AreDefaultContextMenusEnabled(FALSE);
  if (FAILED(status)) {
    diagnose("the view refused to switch off its context menus: " + failureText(status));
    std::exit(1);
  }
}

// Listens for the runtime's reports of failed processes. A report only posts
// a message: the answer comes from the window procedure, outside the
// runtime's callback.
void hearFailures(ViewState &state) {
  const std::weak_ptr<ViewState> weakState = state.weak_from_this();
  const unsigned viewNumber = state.viewNumber;
  const auto handler = makeHandler<webview2::ProcessFailedEventHandler, webview2::View *,
                                   webview2::ProcessFailedEventArgs *>(
      webview2::processFailedHandlerId,
      [weakState, viewNumber](webview2::View *, webview2::ProcessFailedEventArgs *args) {
        const auto state = weakState.lock();
        webview2::ProcessFailedKind kind{};
        if (!state || state->windowGone || !args || FAILED(args->get_ProcessFailedKind(&kind)))
          return;
        PostMessageW(state->window, processFailedMessage, static_cast<WPARAM>(kind),
                     static_cast<LPARAM>(viewNumber));
      });
  const HRESULT status = state.view->add_ProcessFailed(handler.get(), &state.failuresToken);
  state.hearingFailures = SUCCEEDED(status);
  if (FAILED(status))
    diagnose("the view's process failures cannot be heard: " + failureText(status));
}

// The new view made as the settings ask: filling the window, without
// debugging, its failures heard, its host world being prepared.
void prepareView(ViewState &state) {
  fitViewToClientArea(state);
  if (!state.debug)
    switchOffDebugging(*state.view.get());
  hearFailures(state);
  if (state.hostWorldPossible) {
    state.hostWorld = std::make_shared<HostWorld>(*state.view.get(), state.hostWorldHearing);
    state.hostWorld->start(state.hostScripts);
  }
}

// A failure while the view is made: at start-up the waiting loop sees it;
// made again after a failure, no view is left.
void creationFailed(ViewState &state, bool again, const std::string &why) {
  if (again) {
    giveUp(state, why);
    return;
  }
  diagnose(why);
  state.failed = true;
}

void viewCreated(ViewState &state, webview2::Controller *controller, bool again) {
  state.controller = ComRef<webview2::Controller>::share(controller);
  const HRESULT status = controller->get_CoreWebView2(state.view.put());
  if (FAILED(status) || !state.view) {
    creationFailed(state, again, "the WebView2 controller has no view: " + failureText(status));
    return;
  }
  ++state.viewNumber;
  state.ready = true;
  state.viewShown = true;
  showViewAsWindowIs(state);
  if (state.focusPending) {
    state.focusPending = false;
    moveFocusIntoView(state);
  }
  if (again) {
    prepareView(state);
    showPage(state);
    if (state.observer)
      state.observer->pageRestarting();
  }
}

// Asks the runtime for an environment and a controller for the window; the
// answers arrive through the message loop, now or later. `again`: after a
// failure of the browser process, when the page follows at once and any
// failure gives the view up. False when the runtime refused at once.
bool requestView(ViewState &state, bool again) {
  const std::shared_ptr<ViewState> shared = state.shared_from_this();
  const auto controllerHandler =
      makeHandler<webview2::ControllerCompletedHandler, HRESULT, webview2::Controller *>(
          webview2::controllerCompletedHandlerId,
          [shared, again](HRESULT status, webview2::Controller *result) {
            // A window that died first may hear E_ABORT here; closing is no failure.
            if (shared->windowGone)
              return;
            if (FAILED(status) || !result) {
              creationFailed(*shared, again,
                             "the WebView2 controller could not be created: " +
                                 failureText(status));
              return;
            }
            viewCreated(*shared, result, again);
          });

  const auto environmentHandler =
      makeHandler<webview2::EnvironmentCompletedHandler, HRESULT, webview2::Environment *>(
          webview2::environmentCompletedHandlerId,
          [shared, again, controllerHandler](HRESULT status, webview2::Environment *environment) {
            if (shared->windowGone)
              return;
            if (FAILED(status) || !environment) {
              creationFailed(*shared, again,
                             "the WebView2 environment could not be created: " +
                                 failureText(status));
              return;
            }
            // Said once: a view made again has the same runtime.
            shared->hostWorldPossible = runtimeKeepsHostWorld(*environment, !again);
            const HRESULT controllerStatus =
                environment->CreateCoreWebView2Controller(shared->window, controllerHandler.get());
            if (FAILED(controllerStatus))
              creationFailed(*shared, again,
                             "the WebView2 controller was refused: " +
                                 failureText(controllerStatus));
          });

  // The runtime keeps its own reference to the handler for as long as it needs it.
  const EnvironmentRequest request =
      requestEnvironment(state.userDataFolder, environmentHandler.get());
  if (FAILED(request.status)) {
    creationFailed(state, again, request.failure + ": " + failureText(request.status));
    return false;
  }
  return true;
}

// As at start-up: same user data folder, same settings, the window's bounds
// and visibility; focus follows if the window has it.
void makeViewAgain(ViewState &state) {
  state.focusPending = state.autoFocus && GetActiveWindow() == state.window;
  requestView(state, true);
}

// Why creating the view ended.
enum class Creation { ready, failed, closed };

// Asks for the view and keeps the window responsive until it arrives, fails,
// or the user closes the window.
Creation createView(ViewState &state) {
  if (!requestView(state, false))
    return Creation::failed;

  while (!state.ready && !state.failed && !state.windowGone) {
    MSG message{};
    const BOOL got = GetMessageW(&message, nullptr, 0, 0);
    if (got == 0) {
      state.quitTaken = true;
      break;
    }
    if (got == -1) {
      diagnose("the message queue failed while the view was being created: " +
               failureText(HRESULT_FROM_WIN32(GetLastError())));
      state.failed = true;
      break;
    }
    TranslateMessage(&message);
    DispatchMessageW(&message);
  }
  if (state.windowGone || state.quitTaken)
    return Creation::closed;
  return state.ready ? Creation::ready : Creation::failed;
}

class Win32WebView final : public WebView {
public:
  explicit Win32WebView(std::shared_ptr<ViewState> state) : state_(std::move(state)) {}

  // The window procedure must not reach a state that is gone.
  ~Win32WebView() override {
    if (IsWindow(state_->window))
      SetWindowLongPtrW(state_->window, GWLP_USERDATA, 0);
  }

  void setSizeHint(int width, int height, SizeHint hint) override {
    if (hint == SizeHint::Minimum)
      state_->minimumSize = {width, height};
  }

  void loadPage(std::string_view document) override {
    state_->page = toUtf16(document);
    showPage(*state_);
  }

  void setObserver(WebViewObserver *observer) override { state_->observer = observer; }

  // Host scripts given before loadPage() run in its first document.
  void addHostScript(std::string_view script) override {
    state_->hostScripts.emplace_back(script);
    if (state_->hostWorld)
      state_->hostWorld->addScript(script);
  }
  void runHostScript(std::string_view script) override {
    if (state_->hostWorld)
      state_->hostWorld->run(script);
  }
  void setScreenState(ScreenState screen) override {
    state_->screen = screen;
    showViewAsWindowIs(*state_);
  }
  void *nativeWindow() override { return IsWindow(state_->window) ? state_->window : nullptr; }

  RunEnd run() override {
    if (state_->quitTaken)
      return RunEnd::closed;
    MSG message{};
    while (GetMessageW(&message, nullptr, 0, 0) > 0) {
      const HWND root = GetAncestor(message.hwnd, GA_ROOT);
      if (root && IsDialogMessageW(root, &message))
        continue;
      TranslateMessage(&message);
      DispatchMessageW(&message);
    }
    return state_->lost ? RunEnd::viewLost : RunEnd::closed;
  }

  // After a normal run the window is already gone and this has no effect.
  void destroy() override { PostMessageW(state_->window, WM_CLOSE, 0, 0); }

private:
  std::shared_ptr<ViewState> state_;
};

} // namespace

// A window the user closed while its view was still being made comes back as
// a view whose loop returns at once, so the program ends quietly with status
// 0 instead of asking for the runtime.
std::unique_ptr<WebView> WebView::create(const WindowSettings &settings) {
  auto state = std::make_shared<ViewState>();
  state->autoFocus = settings.autoFocus;
  state->debug = settings.debug;
  state->userDataFolder = toUtf16(settings.userDataFolder);
  state->window = createWindow(settings);
  if (!state->window) {
    diagnose("the window could not be created: " + failureText(HRESULT_FROM_WIN32(GetLastError())));
    return nullptr;
  }
  SetWindowLongPtrW(state->window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(state.get()));
  ShowWindow(state->window, SW_SHOW);
  UpdateWindow(state->window);
  SetFocus(state->window);

  switch (createView(*state)) {
  case Creation::closed:
    return std::make_unique<Win32WebView>(std::move(state));
  case Creation::failed:
    // The window stays on screen, empty, behind the runtime message.
    SetWindowLongPtrW(state->window, GWLP_USERDATA, 0);
    return nullptr;
  case Creation::ready:
    break;
  }

  prepareView(*state);
  return std::make_unique<Win32WebView>(std::move(state));
}

} // namespace tovmere
