// The web view window component on Windows: a plain Win32 window hosting a
// WebView2 controller, reached through our own loader and declarations.

#include "webview.h"

#include "com_ref.h"
#include "completion_handler.h"
#include "diagnostics.h"
#include "runtime_loader.h"
#include "utf16.h"
#include "webview2_interfaces.h"
#include "window_geometry.h"

#include <cstdlib>
#include <memory>

namespace tovmere {
namespace {

constexpr wchar_t windowClassName[] = L"webview";
constexpr UINT iconLoadFlags = LR_DEFAULTSIZE | LR_SHARED; // 0x8040
constexpr DWORD windowStyle = WS_OVERLAPPEDWINDOW;         // 0xCF0000

// What the window procedure and the runtime's completion handlers share. The
// runtime may hold a handler longer than we hold the window, so this is
// shared rather than owned by either.
struct ViewState {
  HWND window = nullptr;
  bool autoFocus = true;
  bool focusPending = false; // activated before the view was ready
  bool ready = false;
  bool failed = false;     // the runtime reported a failure after creation began
  bool windowGone = false; // destroyed, normally because the user closed it
  bool quitTaken = false;  // the quit message was taken off the queue while creating
  SIZE minimumSize{0, 0};
  ComRef<webview2::Controller> controller;
  ComRef<webview2::View> view;
  WebViewObserver *observer = nullptr;
};

using EnvironmentHandler =
    CompletionHandler<webview2::EnvironmentCompletedHandler, webview2::Environment>;
using ControllerHandler =
    CompletionHandler<webview2::ControllerCompletedHandler, webview2::Controller>;

void fitViewToClientArea(ViewState &state) {
  if (!state.controller)
    return;
  RECT client{};
  GetClientRect(state.window, &client);
  state.controller->put_Bounds(client);
}

void moveFocusIntoView(ViewState &state) {
  if (state.controller)
    state.controller->MoveFocus(webview2::moveFocusProgrammatic);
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
    fitViewToClientArea(*state);
    return 0;
  case WM_ACTIVATE:
    if (wParam != 0 && state->autoFocus) {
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

// Why creating the view ended.
enum class Creation { ready, failed, closed };

// Asks the runtime for an environment and a controller for the window, and
// keeps the window responsive until either arrives, fails, or the user closes
// the window.
Creation createView(const std::shared_ptr<ViewState> &state, const std::string &userDataFolder) {
  auto controllerHandler =
      ComRef<webview2::ControllerCompletedHandler>::adopt(ControllerHandler::make(
          webview2::controllerCompletedHandlerId,
          [state](HRESULT status, webview2::Controller *result) {
            // A window that died first may hear E_ABORT here; closing is no failure.
            if (state->windowGone)
              return;
            if (FAILED(status) || !result) {
              diagnose("the WebView2 controller could not be created: " + failureText(status));
              state->failed = true;
              return;
            }
            state->controller = ComRef<webview2::Controller>::share(result);
            const HRESULT viewStatus = result->get_CoreWebView2(state->view.put());
            if (FAILED(viewStatus) || !state->view) {
              diagnose("the WebView2 controller has no view: " + failureText(viewStatus));
              state->failed = true;
              return;
            }
            state->ready = true;
            if (state->focusPending) {
              state->focusPending = false;
              moveFocusIntoView(*state);
            }
          }));

  auto environmentHandler =
      ComRef<webview2::EnvironmentCompletedHandler>::adopt(EnvironmentHandler::make(
          webview2::environmentCompletedHandlerId,
          [state, controllerHandler](HRESULT status, webview2::Environment *environment) {
            if (state->windowGone)
              return;
            if (FAILED(status) || !environment) {
              diagnose("the WebView2 environment could not be created: " + failureText(status));
              state->failed = true;
              return;
            }
            const HRESULT controllerStatus =
                environment->CreateCoreWebView2Controller(state->window, controllerHandler.get());
            if (FAILED(controllerStatus)) {
              diagnose("the WebView2 controller was refused: " + failureText(controllerStatus));
              state->failed = true;
            }
          }));

  const EnvironmentRequest request =
      requestEnvironment(toUtf16(userDataFolder), environmentHandler.get());
  // The runtime keeps its own reference for as long as it needs the handler.
  environmentHandler.reset();
  if (FAILED(request.status)) {
    diagnose(request.failure + ": " + failureText(request.status));
    return Creation::failed;
  }

  while (!state->ready && !state->failed && !state->windowGone) {
    MSG message{};
    const BOOL got = GetMessageW(&message, nullptr, 0, 0);
    if (got == 0) {
      state->quitTaken = true;
      break;
    }
    if (got == -1) {
      diagnose("the message queue failed while the view was being created: " +
               failureText(HRESULT_FROM_WIN32(GetLastError())));
      state->failed = true;
      break;
    }
    TranslateMessage(&message);
    DispatchMessageW(&message);
  }
  if (state->windowGone || state->quitTaken)
    return Creation::closed;
  return state->ready ? Creation::ready : Creation::failed;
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
    if (!state_->view)
      return;
    const HRESULT status = state_->view->NavigateToString(toUtf16(document).c_str());
    if (FAILED(status))
      diagnose("the view refused the page: " + failureText(status));
  }

  void setObserver(WebViewObserver *observer) override { state_->observer = observer; }

  // The Windows program runs no host scripts yet: nothing there needs them.
  void addHostScript(std::string_view) override {}
  void runHostScript(std::string_view) override {}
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
    return RunEnd::closed;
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
  state->window = createWindow(settings);
  if (!state->window) {
    diagnose("the window could not be created: " + failureText(HRESULT_FROM_WIN32(GetLastError())));
    return nullptr;
  }
  SetWindowLongPtrW(state->window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(state.get()));
  ShowWindow(state->window, SW_SHOW);
  UpdateWindow(state->window);
  SetFocus(state->window);

  switch (createView(state, settings.userDataFolder)) {
  case Creation::closed:
    return std::make_unique<Win32WebView>(std::move(state));
  case Creation::failed:
    // The window stays on screen, empty, behind the runtime message.
    SetWindowLongPtrW(state->window, GWLP_USERDATA, 0);
    return nullptr;
  case Creation::ready:
    break;
  }

  fitViewToClientArea(*state);
  if (!settings.debug)
    switchOffDebugging(*state->view.get());
  return std::make_unique<Win32WebView>(std::move(state));
}

} // namespace tovmere
