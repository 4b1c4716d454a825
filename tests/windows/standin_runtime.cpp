// A stand-in WebView2 Runtime client library for the black-box tests. It is
// registered where the program looks for the installed runtime, exports the
// environment entry point, and implements the environment, controller, view
// and settings far enough for the program to run, writing every call it
// receives to a log the tests read.
//
// Its vtables are written out slot by slot from the published interface
// order, independently of the program's own declarations, so a slot the
// program gets wrong shows up as a wrong or unexpected call in the log.
//
// Environment variables (inherited from the program's process):
//   TOVMERE_STANDIN_LOG      file the call log is appended to (one call a line)
//   TOVMERE_STANDIN_PAGE     file that receives the text given to NavigateToString,
//                            as the UTF-16LE bytes received (the last page handed over)
//   TOVMERE_STANDIN_FAIL     one of: entry (the entry point returns E_ACCESSDENIED),
//                            environment / controller (that completion reports E_FAIL),
//                            settings (get_Settings fails), devtools / contextmenus
//                            (switching that setting refuses with E_ACCESSDENIED),
//                            again-entry / again-controller (as entry / controller, but
//                            only from the second environment on: making the view again
//                            after a browser failure fails)
//   TOVMERE_STANDIN_HOLD     "environment": the environment does not complete until the
//                            test releases it
//   TOVMERE_STANDIN_COMMANDS file a test writes one command into (write it elsewhere and
//                            rename it, so it is never read half written); the stand-in
//                            takes it on the program's own thread, deletes it and logs
//                            "command <text>". Commands:
//                              fail N    the current view raises ProcessFailed of kind N
//                                        (0 browser process exited: the controller and
//                                        view are closed, as the runtime does)
//                              release   the held environment completes
//
// Every controller is a new object with a view of its own. A call on a closed
// controller or view (after Close, or after its browser process failed) other
// than Close and remove_ProcessFailed is logged as "stale <object> <method>".
//
#include <windows.h>

#include <unknwn.h>

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace {

// {B96D755E-0319-4E92-A296-23436F46A1FC}
const IID environmentIid = {
    0xb96d755e, 0x0319, 0x4e92, {0xa2, 0x96, 0x23, 0x43, 0x6f, 0x46, 0xa1, 0xfc}};
// {4D00C0D1-9434-4EB6-8078-8697A560334F}
const IID controllerIid = {
    0x4d00c0d1, 0x9434, 0x4eb6, {0x80, 0x78, 0x86, 0x97, 0xa5, 0x60, 0x33, 0x4f}};
// {76ECEACB-0462-4D94-AC83-423A6793775E}
const IID viewIid = {0x76eceacb, 0x0462, 0x4d94, {0xac, 0x83, 0x42, 0x3a, 0x67, 0x93, 0x77, 0x5e}};
// {E562E4F0-D7FA-43AC-8D71-C05150499F00}
const IID settingsIid = {
    0xe562e4f0, 0xd7fa, 0x43ac, {0x8d, 0x71, 0xc0, 0x51, 0x50, 0x49, 0x9f, 0x00}};
// {4E8A3389-C9D8-4BD2-B6B5-124FEE6CC14D}
const IID environmentHandlerIid = {
    0x4e8a3389, 0xc9d8, 0x4bd2, {0xb6, 0xb5, 0x12, 0x4f, 0xee, 0x6c, 0xc1, 0x4d}};
// {6C4819F3-C9B7-4260-8127-C9F5BDE7F68C}
const IID controllerHandlerIid = {
    0x6c4819f3, 0xc9b7, 0x4260, {0x81, 0x27, 0xc9, 0xf5, 0xbd, 0xe7, 0xf6, 0x8c}};
// {79E0AEA4-990B-42D9-AA1D-0FCC2E5BC7F1}
const IID processFailedHandlerIid = {
    0x79e0aea4, 0x990b, 0x42d9, {0xaa, 0x1d, 0x0f, 0xcc, 0x2e, 0x5b, 0xc7, 0xf1}};
// {8155A9A4-1474-4A86-8CAE-151B0FA6B8CA}
const IID processFailedArgsIid = {
    0x8155a9a4, 0x1474, 0x4a86, {0x8c, 0xae, 0x15, 0x1b, 0x0f, 0xa6, 0xb8, 0xca}};
const IID unknownIid = {
    0x00000000, 0x0000, 0x0000, {0xc0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46}};
// An interface nobody implements, to see that handlers refuse it.
const IID strangerIid = {
    0x12345678, 0x9abc, 0xdef0, {0x12, 0x34, 0x56, 0x78, 0x9a, 0xbc, 0xde, 0xf0}};

std::string setting(const char *name) {
  const char *value = std::getenv(name);
  return value ? value : "";
}

void record(const char *format, ...) {
  static FILE *log = [] {
    const std::string path = setting("TOVMERE_STANDIN_LOG");
    return path.empty() ? nullptr : std::fopen(path.c_str(), "ab");
  }();
  if (!log)
    return;
  va_list arguments;
  va_start(arguments, format);
  std::vfprintf(log, format, arguments);
  va_end(arguments);
  std::fputc('\n', log);
  std::fflush(log);
}

bool failing(const char *what) { return setting("TOVMERE_STANDIN_FAIL") == what; }

// What the runtime answers for a view or controller that is closed.
const HRESULT invalidState = HRESULT_FROM_WIN32(ERROR_INVALID_STATE);

std::string utf8(const wchar_t *text) {
  if (!text)
    return "(null)";
  const int length = WideCharToMultiByte(CP_UTF8, 0, text, -1, nullptr, 0, nullptr, nullptr);
  std::string narrow(length > 0 ? length - 1 : 0, '\0');
  WideCharToMultiByte(CP_UTF8, 0, text, -1, narrow.data(), length, nullptr, nullptr);
  return narrow;
}

// A COM object as the runtime would lay it out: a vtable pointer first.
struct Object {
  void **vtable;
  LONG references;
  const IID *iid;
  const char *name;
  bool closed = false;
  Object *view = nullptr;                 // a controller's view
  Object *processFailedHandler = nullptr; // a view's one ProcessFailed handler
  INT64 processFailedToken = 0;
};

using ComObject = Object;

HRESULT callQueryInterface(ComObject *object, const IID &iid, void **result) {
  using Fn = HRESULT(STDMETHODCALLTYPE *)(ComObject *, const IID &, void **);
  return reinterpret_cast<Fn>(object->vtable[0])(object, iid, result);
}
ULONG callAddRef(ComObject *object) {
  using Fn = ULONG(STDMETHODCALLTYPE *)(ComObject *);
  return reinterpret_cast<Fn>(object->vtable[1])(object);
}
ULONG callRelease(ComObject *object) {
  using Fn = ULONG(STDMETHODCALLTYPE *)(ComObject *);
  return reinterpret_cast<Fn>(object->vtable[2])(object);
}
HRESULT callInvoke(ComObject *handler, HRESULT status, void *result) {
  using Fn = HRESULT(STDMETHODCALLTYPE *)(ComObject *, HRESULT, void *);
  return reinterpret_cast<Fn>(handler->vtable[3])(handler, status, result);
}
HRESULT callInvokeEvent(ComObject *handler, ComObject *sender, ComObject *args) {
  using Fn = HRESULT(STDMETHODCALLTYPE *)(ComObject *, ComObject *, ComObject *);
  return reinterpret_cast<Fn>(handler->vtable[3])(handler, sender, args);
}

// Asks a completion handler what the runtime asks it, and whether its
// reference count is real; writes one line with the verdict.
void examineHandler(const char *kind, ComObject *handler, const IID &ownIid) {
  if (!handler) {
    record("%s-handler missing", kind);
    return;
  }
  void *asOwn = nullptr;
  void *asUnknown = nullptr;
  void *asStranger = reinterpret_cast<void *>(1);
  const bool own = SUCCEEDED(callQueryInterface(handler, ownIid, &asOwn)) && asOwn;
  const bool unknown = SUCCEEDED(callQueryInterface(handler, unknownIid, &asUnknown)) && asUnknown;
  const bool refusesStranger =
      callQueryInterface(handler, strangerIid, &asStranger) == E_NOINTERFACE && !asStranger;
  if (asOwn)
    callRelease(static_cast<ComObject *>(asOwn));
  if (asUnknown)
    callRelease(static_cast<ComObject *>(asUnknown));
  const ULONG afterAddRef = callAddRef(handler);
  const ULONG afterRelease = callRelease(handler);
  const bool counts = afterAddRef == afterRelease + 1 && afterRelease >= 1;
  record("%s-handler own-interface=%s unknown=%s stranger-refused=%s counts-references=%s", kind,
         own ? "yes" : "no", unknown ? "yes" : "no", refusesStranger ? "yes" : "no",
         counts ? "yes" : "no");
}

// Work to do once the program's thread next dispatches messages.
std::vector<std::function<void()>> &pending() {
  static std::vector<std::function<void()>> work;
  return work;
}

void CALLBACK runPending(HWND, UINT, UINT_PTR timer, DWORD) {
  KillTimer(nullptr, timer);
  auto work = std::move(pending());
  pending().clear();
  for (auto &step : work)
    step();
}

void later(std::function<void()> step) {
  pending().push_back(std::move(step));
  SetTimer(nullptr, 0, 10, runPending);
}

// ---- IUnknown, shared by every object --------------------------------------

HRESULT STDMETHODCALLTYPE queryInterface(Object *self, const IID &iid, void **result) {
  if (IsEqualIID(iid, unknownIid) || IsEqualIID(iid, *self->iid)) {
    ++self->references;
    *result = self;
    return S_OK;
  }
  *result = nullptr;
  return E_NOINTERFACE;
}
ULONG STDMETHODCALLTYPE addRef(Object *self) { return ++self->references; }
// Objects live as long as the process: the log shows what the program did,
// and nothing the program releases too early is reused.
ULONG STDMETHODCALLTYPE release(Object *self) { return --self->references; }

template <int Slot> HRESULT STDMETHODCALLTYPE unexpected(Object *self) {
  record("unexpected %s slot %d", self->name, Slot);
  return E_NOTIMPL;
}

// Fills slots from `first` up to the end with `unexpected` entries.
template <int First, int Count> void fillUnexpected(void **table) {
  if constexpr (First < Count) {
    table[First] = reinterpret_cast<void *>(&unexpected<First>);
    fillUnexpected<First + 1, Count>(table);
  }
}

void fillUnknown(void **table) {
  table[0] = reinterpret_cast<void *>(&queryInterface);
  table[1] = reinterpret_cast<void *>(&addRef);
  table[2] = reinterpret_cast<void *>(&release);
}

// Logs a call on an object that is closed; true when it was.
bool stale(Object *self, const char *method) {
  if (self->closed)
    record("stale %s %s", self->name, method);
  return self->closed;
}

void *controllerTable[26];
void *viewTable[61];

Object settingsObject{nullptr, 1, &settingsIid, "Settings"};
Object environmentObject{nullptr, 1, &environmentIid, "Environment"};
// The controller made last, and how many environments and controllers were asked for.
Object *currentController = nullptr;
int environmentsRequested = 0;
int controllersRequested = 0;

Object *makeController() {
  auto *controller = new Object{controllerTable, 1, &controllerIid, "Controller"};
  controller->view = new Object{viewTable, 1, &viewIid, "View"};
  return controller;
}

// ---- ICoreWebView2Settings -------------------------------------------------

const char *const settingNames[] = {
    "IsScriptEnabled",       "IsWebMessageEnabled",  "AreDefaultScriptDialogsEnabled",
    "IsStatusBarEnabled",    "AreDevToolsEnabled",   "AreDefaultContextMenusEnabled",
    "AreHostObjectsAllowed", "IsZoomControlEnabled", "IsBuiltInErrorPageEnabled"};

// Slot 3 + 2k reads setting k, slot 4 + 2k writes it.
template <int Slot> HRESULT STDMETHODCALLTYPE getSetting(Object *, BOOL *value) {
  record("get_%s", settingNames[(Slot - 3) / 2]);
  *value = TRUE;
  return S_OK;
}
template <int Slot> HRESULT STDMETHODCALLTYPE putSetting(Object *, BOOL value) {
  const char *name = settingNames[(Slot - 4) / 2];
  record("put_%s %d", name, value ? 1 : 0);
  if ((Slot == 12 && failing("devtools")) || (Slot == 14 && failing("contextmenus")))
    return E_ACCESSDENIED;
  return S_OK;
}
template <int Slot> void fillSettings(void **table) {
  if constexpr (Slot <= 20) {
    if constexpr (Slot % 2 == 1)
      table[Slot] = reinterpret_cast<void *>(&getSetting<Slot>);
    else
      table[Slot] = reinterpret_cast<void *>(&putSetting<Slot>);
    fillSettings<Slot + 1>(table);
  }
}

// ---- ICoreWebView2 ---------------------------------------------------------

HRESULT STDMETHODCALLTYPE getSettings(Object *self, Object **settings) {
  record("get_Settings");
  if (stale(self, "get_Settings"))
    return invalidState;
  if (failing("settings")) {
    *settings = nullptr;
    return E_NOINTERFACE;
  }
  ++settingsObject.references;
  *settings = &settingsObject;
  return S_OK;
}

HRESULT STDMETHODCALLTYPE navigateToString(Object *self, const wchar_t *text) {
  const size_t length = text ? std::wcslen(text) : 0;
  if (self->closed) {
    record("NavigateToString characters=%zu", length);
    stale(self, "NavigateToString");
    return invalidState;
  }
  // The copy is complete before the log says a page came: tests wait for the log.
  const std::string path = setting("TOVMERE_STANDIN_PAGE");
  if (!path.empty()) {
    if (FILE *file = std::fopen(path.c_str(), "wb")) {
      std::fwrite(text, sizeof(wchar_t), length, file);
      std::fclose(file);
    }
  }
  record("NavigateToString characters=%zu", length);
  return S_OK;
}

HRESULT STDMETHODCALLTYPE navigate(Object *self, const wchar_t *uri) {
  record("Navigate %s", utf8(uri).c_str());
  return stale(self, "Navigate") ? invalidState : S_OK;
}

HRESULT STDMETHODCALLTYPE addProcessFailed(Object *self, ComObject *handler, INT64 *token) {
  record("add_ProcessFailed");
  if (stale(self, "add_ProcessFailed"))
    return invalidState;
  examineHandler("process-failed", handler, processFailedHandlerIid);
  if (!handler || !token)
    return E_INVALIDARG;
  if (self->processFailedHandler)
    record("add_ProcessFailed while a handler is registered");
  callAddRef(handler);
  self->processFailedHandler = handler;
  static INT64 tokens = 0;
  self->processFailedToken = *token = ++tokens;
  return S_OK;
}

// The token is a struct of one 64-bit integer, passed by value like the integer.
HRESULT STDMETHODCALLTYPE removeProcessFailed(Object *self, INT64 token) {
  const bool known = self->processFailedHandler && token == self->processFailedToken;
  record("remove_ProcessFailed %s", known ? "token-known" : "token-unknown");
  if (known) {
    callRelease(self->processFailedHandler);
    self->processFailedHandler = nullptr;
  }
  return S_OK;
}

// ---- ICoreWebView2ProcessFailedEventArgs -------------------------------------

int raisedKind = 0;

HRESULT STDMETHODCALLTYPE getProcessFailedKind(Object *, int *kind) {
  *kind = raisedKind;
  return S_OK;
}

void *argsTable[4];
Object argsObject{argsTable, 1, &processFailedArgsIid, "ProcessFailedEventArgs"};

// The current view reports a failed process to its handler, as the runtime
// does on the program's thread.
void raiseProcessFailed(int kind) {
  Object *view = currentController ? currentController->view : nullptr;
  ComObject *handler = view ? view->processFailedHandler : nullptr;
  record("ProcessFailed kind=%d handler=%s", kind, handler ? "yes" : "no");
  if (kind == 0 && currentController) {
    // The browser process is gone: so are the controller and its view.
    currentController->closed = true;
    view->closed = true;
  }
  if (!handler)
    return;
  raisedKind = kind;
  callAddRef(handler);
  callAddRef(&argsObject);
  callInvokeEvent(handler, view, &argsObject);
  callRelease(&argsObject);
  callRelease(handler);
}

// ---- ICoreWebView2Controller -----------------------------------------------

RECT currentBounds{};

HRESULT STDMETHODCALLTYPE getIsVisible(Object *self, BOOL *visible) {
  record("get_IsVisible");
  if (stale(self, "get_IsVisible"))
    return invalidState;
  *visible = TRUE;
  return S_OK;
}
HRESULT STDMETHODCALLTYPE putIsVisible(Object *self, BOOL visible) {
  record("put_IsVisible %d", visible ? 1 : 0);
  return stale(self, "put_IsVisible") ? invalidState : S_OK;
}
HRESULT STDMETHODCALLTYPE getBounds(Object *self, RECT *bounds) {
  record("get_Bounds");
  if (stale(self, "get_Bounds"))
    return invalidState;
  *bounds = currentBounds;
  return S_OK;
}
HRESULT STDMETHODCALLTYPE putBounds(Object *self, RECT bounds) {
  record("put_Bounds %ld %ld %ld %ld", bounds.left, bounds.top, bounds.right, bounds.bottom);
  if (stale(self, "put_Bounds"))
    return invalidState;
  currentBounds = bounds;
  return S_OK;
}
HRESULT STDMETHODCALLTYPE moveFocus(Object *self, int reason) {
  record("MoveFocus %d", reason);
  return stale(self, "MoveFocus") ? invalidState : S_OK;
}
HRESULT STDMETHODCALLTYPE notifyParentWindowPositionChanged(Object *self) {
  record("NotifyParentWindowPositionChanged");
  return stale(self, "NotifyParentWindowPositionChanged") ? invalidState : S_OK;
}
HRESULT STDMETHODCALLTYPE closeController(Object *self) {
  record("Close");
  self->closed = true;
  self->view->closed = true;
  return S_OK;
}
HRESULT STDMETHODCALLTYPE getCoreWebView2(Object *self, Object **view) {
  record("get_CoreWebView2");
  ++self->view->references;
  *view = self->view;
  return S_OK;
}

// ---- ICoreWebView2Environment ----------------------------------------------

HRESULT STDMETHODCALLTYPE createController(Object *, HWND parent, ComObject *handler) {
  record("CreateCoreWebView2Controller parent=0x%llx",
         static_cast<unsigned long long>(reinterpret_cast<UINT_PTR>(parent)));
  examineHandler("controller", handler, controllerHandlerIid);
  if (!handler)
    return E_INVALIDARG;
  callAddRef(handler);
  const bool fails =
      failing("controller") || (++controllersRequested > 1 && failing("again-controller"));
  later([handler, fails] {
    if (fails) {
      record("controller-completed 0x80004005");
      callInvoke(handler, E_FAIL, nullptr);
    } else {
      record("controller-completed 0x00000000");
      currentController = makeController();
      callInvoke(handler, S_OK, currentController);
    }
    callRelease(handler);
  });
  return S_OK;
}

// The environment completes, now or (held) when the test says so.
ComObject *heldEnvironmentHandler = nullptr;

void completeEnvironment(ComObject *handler) {
  later([handler] {
    if (failing("environment")) {
      record("environment-completed 0x80004005");
      callInvoke(handler, E_FAIL, nullptr);
    } else {
      record("environment-completed 0x00000000");
      callInvoke(handler, S_OK, &environmentObject);
    }
    callRelease(handler);
  });
}

// Takes the command file, if the test has put one there, and does what it says.
void CALLBACK takeCommand(HWND, UINT, UINT_PTR, DWORD) {
  const std::string path = setting("TOVMERE_STANDIN_COMMANDS");
  FILE *file = path.empty() ? nullptr : std::fopen(path.c_str(), "rb");
  if (!file)
    return;
  char text[64] = {};
  const size_t length = std::fread(text, 1, sizeof text - 1, file);
  std::fclose(file);
  DeleteFileA(path.c_str());
  text[length] = '\0';
  text[std::strcspn(text, "\r\n")] = '\0';
  record("command %s", text);
  int kind = 0;
  if (std::sscanf(text, "fail %d", &kind) == 1) {
    raiseProcessFailed(kind);
  } else if (std::strcmp(text, "release") == 0 && heldEnvironmentHandler) {
    completeEnvironment(std::exchange(heldEnvironmentHandler, nullptr));
  }
}

struct Tables {
  void *environment[8];
  void *settings[21];

  Tables() {
    fillUnknown(environment);
    fillUnexpected<3, 8>(environment);
    environment[3] = reinterpret_cast<void *>(&createController);
    environmentObject.vtable = environment;

    void **controller = controllerTable;
    fillUnknown(controller);
    fillUnexpected<3, 26>(controller);
    controller[3] = reinterpret_cast<void *>(&getIsVisible);
    controller[4] = reinterpret_cast<void *>(&putIsVisible);
    controller[5] = reinterpret_cast<void *>(&getBounds);
    controller[6] = reinterpret_cast<void *>(&putBounds);
    controller[12] = reinterpret_cast<void *>(&moveFocus);
    controller[23] = reinterpret_cast<void *>(&notifyParentWindowPositionChanged);
    controller[24] = reinterpret_cast<void *>(&closeController);
    controller[25] = reinterpret_cast<void *>(&getCoreWebView2);

    void **view = viewTable;
    fillUnknown(view);
    fillUnexpected<3, 61>(view);
    view[3] = reinterpret_cast<void *>(&getSettings);
    view[5] = reinterpret_cast<void *>(&navigate);
    view[6] = reinterpret_cast<void *>(&navigateToString);
    view[25] = reinterpret_cast<void *>(&addProcessFailed);
    view[26] = reinterpret_cast<void *>(&removeProcessFailed);

    fillUnknown(argsTable);
    argsTable[3] = reinterpret_cast<void *>(&getProcessFailedKind);

    fillUnknown(settings);
    fillSettings<3>(settings);
    settingsObject.vtable = settings;
  }
};

Tables tables;

} // namespace

extern "C" __declspec(dllexport) HRESULT STDAPICALLTYPE
    CreateWebViewEnvironmentWithOptionsInternal(bool checkRunningInstance, int runtimeType,
                                                const wchar_t *userDataFolder, IUnknown *options,
                                                ComObject *handler) {
  record("CreateWebViewEnvironmentWithOptionsInternal checkRunningInstance=%d runtimeType=%d "
         "options=%s",
         checkRunningInstance ? 1 : 0, runtimeType, options ? "set" : "null");
  record("userDataFolder=%s", utf8(userDataFolder).c_str());
  examineHandler("environment", handler, environmentHandlerIid);
  // The program's thread, which pumps messages, takes the test's commands.
  static const UINT_PTR commandTimer = SetTimer(nullptr, 0, 20, takeCommand);
  (void)commandTimer;
  if (failing("entry") || (++environmentsRequested > 1 && failing("again-entry")))
    return E_ACCESSDENIED;
  if (!handler)
    return E_INVALIDARG;
  callAddRef(handler);
  if (setting("TOVMERE_STANDIN_HOLD") == "environment" && environmentsRequested == 1) {
    record("environment-held");
    heldEnvironmentHandler = handler;
    return S_OK;
  }
  completeEnvironment(handler);
  return S_OK;
}
