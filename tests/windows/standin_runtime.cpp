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
//   TOVMERE_STANDIN_VERSION  the version get_BrowserVersionString reports; unset: the
//                            name of the runtime folder the library was installed in
//   TOVMERE_STANDIN_FAIL     one of: entry (the entry point returns E_ACCESSDENIED),
//                            environment / controller (that completion reports E_FAIL),
//                            settings (get_Settings fails), devtools / contextmenus
//                            (switching that setting refuses with E_ACCESSDENIED),
//                            again-entry / again-controller (as entry / controller, but
//                            only from the second environment on: making the view again
//                            after a browser failure fails), devtools-call (every
//                            DevTools protocol call completes with E_FAIL), devtools-refuse
//                            (CallDevToolsProtocolMethod returns E_ACCESSDENIED at once)
//   TOVMERE_STANDIN_HOLD     "environment": the environment does not complete until the
//                            test releases it
//   TOVMERE_STANDIN_COMMANDS file a test writes one command into (write it elsewhere and
//                            rename it, so it is never read half written); the stand-in
//                            takes it on the program's own thread, deletes it and logs
//                            "command <text>". Commands:
//                              fail N    the current view raises ProcessFailed of kind N
//                                        (0 browser process exited: the controller and
//                                        view are closed, as the runtime does; 1 render
//                                        process exited: the view gets a new one that
//                                        answers). Not 2, which only input to a renderer
//                                        that does not answer brings (below): the command
//                                        is logged as refused
//                              renderer busy  the current view's render process stays busy:
//                                        input goes unanswered, protocol calls complete
//                                        only after a second
//                              renderer hung  it answers nothing: protocol calls are held
//                                        until it answers again (what the runtime does with
//                                        them when the view is closed is not documented:
//                                        here they never complete)
//                              renderer answers  it answers again: held calls complete,
//                                        and the reports below stop
//                              input     input reaches the current view, as the user's mouse
//                                        or keys would: if its render process does not
//                                        answer, ProcessFailed of kind 2 follows 2 s later
//                                        and every 2 s after that, until it answers again
//                                        or the view is closed or gets a new process
//                              release   the held environment completes
//                              event NAME JSON  the current view raises the DevTools
//                                        protocol event NAME with these parameters on
//                                        every handler registered for it
//                              context ID  Runtime.executionContextCreated for the host
//                                        world "tovmere-host" with that context id
//                              report TEXT  Runtime.bindingCalled of the binding
//                                        "tovmereHostMessage" with payload TEXT (written
//                                        as it goes inside a JSON string) from context 1
//                            The file is read up to 64 KiB.
//
// At the entry point the library logs its own path as "library=PATH", and the
// environment variable WEBVIEW2_ADDITIONAL_BROWSER_ARGUMENTS
// is logged as "additionalBrowserArguments=VALUE" or "additionalBrowserArguments unset";
// as each controller is made, WEBVIEW2_DEFAULT_BACKGROUND_COLOR likewise as
// "defaultBackgroundColor=VALUE" or "defaultBackgroundColor unset".
//
// DevTools protocol calls are logged as "devtools METHOD PARAMETERS" (the JSON as
// received, on one line) and complete later, through the program's message loop,
// logged as "devtools-completed METHOD 0x…". Event handlers registered through a
// receiver are logged as "add_DevToolsProtocolEventReceived NAME"; raising an event
// logs "event NAME handlers=N".
//
// The render process that does not answer, as Microsoft's reference documents
// it. ProcessFailed, remarks (learn.microsoft.com, CoreWebView2.ProcessFailed):
// unresponsiveness is that of a renderer "to user input", "only reported for
// renderer processes", and the event "will run every few seconds until the
// process becomes responsive again". CoreWebView2ProcessFailedKind,
// RenderProcessUnresponsive: it happens for "a long-running script" or when
// "the system is busy", and "the ProcessFailed event will continue to be
// raised every few seconds until the renderer process has become responsive
// again"; RenderProcessExited: "a new render process is created automatically".
// Every few seconds is 2 s here, the short end, as the tests want it. A busy
// renderer still turns to other work now and then; a hung one does not: a
// protocol call such as Runtime.evaluate waits for the renderer's main thread
// and "blocks until execution resumes" (playwright-go issue #507, maintainer's
// reproduction in Chromium with a page in `while (true) {}`).
//
// A call on another thread than the entry point's is preceded by the line
// "unexpected thread for the next call".
//
// Every controller is a new object with a view of its own. A call on a closed
// controller or view (after Close, or after its browser process failed) other
// than Close and remove_ProcessFailed is logged as "stale <object> <method>".
//
#include "standin_log.h"

#include <windows.h>

#include <unknwn.h>

#include <algorithm>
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
// {5C4889F0-5EF6-4C5A-952C-D8F1B92D0574}
const IID protocolCompletedHandlerIid = {
    0x5c4889f0, 0x5ef6, 0x4c5a, {0x95, 0x2c, 0xd8, 0xf1, 0xb9, 0x2d, 0x05, 0x74}};
// {B32CA51A-8371-45E9-9317-AF021D080367}
const IID protocolReceiverIid = {
    0xb32ca51a, 0x8371, 0x45e9, {0x93, 0x17, 0xaf, 0x02, 0x1d, 0x08, 0x03, 0x67}};
// {E2FDA4BE-5456-406C-A261-3D452138362C}
const IID protocolEventHandlerIid = {
    0xe2fda4be, 0x5456, 0x406c, {0xa2, 0x61, 0x3d, 0x45, 0x21, 0x38, 0x36, 0x2c}};
// {653C2959-BB3A-4377-8632-B58ADA4E66C4}
const IID protocolEventArgsIid = {
    0x653c2959, 0xbb3a, 0x4377, {0x86, 0x32, 0xb5, 0x8a, 0xda, 0x4e, 0x66, 0xc4}};
const IID unknownIid = {
    0x00000000, 0x0000, 0x0000, {0xc0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46}};
// An interface nobody implements, to see that handlers refuse it.
const IID strangerIid = {
    0x12345678, 0x9abc, 0xdef0, {0x12, 0x34, 0x56, 0x78, 0x9a, 0xbc, 0xde, 0xf0}};

using standin::setting;
using standin::utf8;

standin::Log callLog("TOVMERE_STANDIN_LOG");

// The thread that called the entry point: the runtime's objects belong to it,
// and every call into them must come on it.
DWORD uiThread = 0;

void record(const char *format, ...) {
  if (uiThread && GetCurrentThreadId() != uiThread)
    callLog.print("unexpected thread for the next call");
  va_list arguments;
  va_start(arguments, format);
  callLog.line(format, arguments);
  va_end(arguments);
}

bool failing(const char *what) { return setting("TOVMERE_STANDIN_FAIL") == what; }

// What the runtime answers for a view or controller that is closed.
const HRESULT invalidState = HRESULT_FROM_WIN32(ERROR_INVALID_STATE);

std::wstring utf16(const std::string &text) {
  const int length = MultiByteToWideChar(CP_UTF8, 0, text.c_str(), -1, nullptr, 0);
  std::wstring wide(length > 0 ? length - 1 : 0, L'\0');
  MultiByteToWideChar(CP_UTF8, 0, text.c_str(), -1, wide.data(), length);
  return wide;
}

// A copy the caller frees with CoTaskMemFree, as the runtime hands out text.
wchar_t *runtimeText(const std::wstring &text) {
  const size_t bytes = (text.size() + 1) * sizeof(wchar_t);
  auto *copy = static_cast<wchar_t *>(CoTaskMemAlloc(bytes));
  if (copy)
    std::memcpy(copy, text.c_str(), bytes);
  return copy;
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
  std::string eventName;   // a protocol event receiver's event
  Object *owner = nullptr; // the view a protocol event receiver belongs to
  // A view's render process, and what it has not answered yet.
  enum class Renderer { answers, busy, hung } renderer = Renderer::answers;
  bool inputUnanswered = false;
  std::vector<std::function<void()>> heldCalls;
};

// A handler registered for a protocol event on a view.
struct ProtocolRegistration {
  Object *view;
  std::string eventName;
  Object *handler;
  INT64 token;
};
std::vector<ProtocolRegistration> protocolRegistrations;
INT64 lastToken = 0;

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
HRESULT callInvokeText(ComObject *handler, HRESULT status, const wchar_t *text) {
  using Fn = HRESULT(STDMETHODCALLTYPE *)(ComObject *, HRESULT, const wchar_t *);
  return reinterpret_cast<Fn>(handler->vtable[3])(handler, status, text);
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

// Work to do after a while, each step by a timer of its own.
std::vector<std::pair<UINT_PTR, std::function<void()>>> &timed() {
  static std::vector<std::pair<UINT_PTR, std::function<void()>>> work;
  return work;
}

void CALLBACK runTimed(HWND, UINT, UINT_PTR timer, DWORD) {
  KillTimer(nullptr, timer);
  auto &work = timed();
  for (auto at = work.begin(); at != work.end(); ++at) {
    if (at->first == timer) {
      auto step = std::move(at->second);
      work.erase(at);
      step();
      return;
    }
  }
}

void after(UINT milliseconds, std::function<void()> step) {
  timed().emplace_back(SetTimer(nullptr, 0, milliseconds, runTimed), std::move(step));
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
  self->processFailedToken = *token = ++lastToken;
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

// ---- The DevTools protocol ---------------------------------------------------

// What a call answers: an identifier for a script added, a result for an evaluation.
std::wstring protocolResult(const std::string &method) {
  static int scripts = 0;
  if (method == "Page.addScriptToEvaluateOnNewDocument")
    return L"{\"identifier\":\"" + std::to_wstring(++scripts) + L"\"}";
  if (method == "Runtime.evaluate")
    return L"{\"result\":{\"type\":\"undefined\"}}";
  return L"{}";
}

HRESULT STDMETHODCALLTYPE callDevToolsProtocolMethod(Object *self, const wchar_t *method,
                                                     const wchar_t *parameters,
                                                     ComObject *handler) {
  const std::string name = utf8(method);
  record("devtools %s %s", name.c_str(), utf8(parameters).c_str());
  if (stale(self, "CallDevToolsProtocolMethod"))
    return invalidState;
  examineHandler("devtools", handler, protocolCompletedHandlerIid);
  if (!handler || !method || !parameters)
    return E_INVALIDARG;
  if (failing("devtools-refuse"))
    return E_ACCESSDENIED;
  callAddRef(handler);
  const bool fails = failing("devtools-call");
  auto complete = [handler, name, fails] {
    const HRESULT status = fails ? E_FAIL : S_OK;
    record("devtools-completed %s 0x%08lx", name.c_str(), static_cast<unsigned long>(status));
    const std::wstring result =
        fails ? L"{\"code\":-32000,\"message\":\"refused\"}" : protocolResult(name);
    callInvokeText(handler, status, result.c_str());
    callRelease(handler);
  };
  // The render process answers when it gets to it.
  switch (self->renderer) {
  case Object::Renderer::answers:
    later(complete);
    break;
  case Object::Renderer::busy:
    after(1000, complete);
    break;
  case Object::Renderer::hung:
    self->heldCalls.push_back(complete);
    break;
  }
  return S_OK;
}

void *receiverTable[5];

HRESULT STDMETHODCALLTYPE getProtocolEventReceiver(Object *self, const wchar_t *eventName,
                                                   Object **receiver) {
  record("GetDevToolsProtocolEventReceiver %s", utf8(eventName).c_str());
  if (stale(self, "GetDevToolsProtocolEventReceiver"))
    return invalidState;
  if (!eventName || !receiver)
    return E_INVALIDARG;
  auto *made = new Object{receiverTable, 1, &protocolReceiverIid, "DevToolsProtocolEventReceiver"};
  made->eventName = utf8(eventName);
  made->owner = self;
  *receiver = made;
  return S_OK;
}

HRESULT STDMETHODCALLTYPE addProtocolEventReceived(Object *self, ComObject *handler, INT64 *token) {
  record("add_DevToolsProtocolEventReceived %s", self->eventName.c_str());
  if (stale(self->owner, "add_DevToolsProtocolEventReceived"))
    return invalidState;
  examineHandler("protocol-event", handler, protocolEventHandlerIid);
  if (!handler || !token)
    return E_INVALIDARG;
  callAddRef(handler);
  *token = ++lastToken;
  protocolRegistrations.push_back({self->owner, self->eventName, handler, *token});
  return S_OK;
}

// As remove_ProcessFailed, welcome on a closed view too.
HRESULT STDMETHODCALLTYPE removeProtocolEventReceived(Object *self, INT64 token) {
  for (auto at = protocolRegistrations.begin(); at != protocolRegistrations.end(); ++at) {
    if (at->view == self->owner && at->eventName == self->eventName && at->token == token) {
      record("remove_DevToolsProtocolEventReceived %s token-known", self->eventName.c_str());
      callRelease(at->handler);
      protocolRegistrations.erase(at);
      return S_OK;
    }
  }
  record("remove_DevToolsProtocolEventReceived %s token-unknown", self->eventName.c_str());
  return S_OK;
}

std::wstring raisedParameters;

HRESULT STDMETHODCALLTYPE getParameterObjectAsJson(Object *, wchar_t **parameters) {
  if (!parameters)
    return E_POINTER;
  *parameters = runtimeText(raisedParameters);
  return *parameters ? S_OK : E_OUTOFMEMORY;
}

void *protocolArgsTable[4];
Object protocolArgsObject{protocolArgsTable, 1, &protocolEventArgsIid,
                          "DevToolsProtocolEventReceivedEventArgs"};

// The current view raises a protocol event on every handler registered for
// it, as the runtime does on the program's thread.
void raiseProtocolEvent(const std::string &name, const std::string &parameters) {
  Object *view = currentController ? currentController->view : nullptr;
  std::vector<Object *> handlers;
  for (const ProtocolRegistration &registration : protocolRegistrations) {
    if (registration.view == view && registration.eventName == name)
      handlers.push_back(registration.handler);
  }
  record("event %s handlers=%zu", name.c_str(), handlers.size());
  raisedParameters = utf16(parameters);
  for (Object *handler : handlers) {
    callAddRef(handler);
    callInvokeEvent(handler, view, &protocolArgsObject);
    callRelease(handler);
  }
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
  if (kind == 1 && view) {
    // A new render process, which answers; the old one's calls are lost with it.
    view->renderer = Object::Renderer::answers;
    view->inputUnanswered = false;
    view->heldCalls.clear();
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

// The runtime's version: the name of the versioned folder the library sits in
// (<version>\EBWebView\x64\EmbeddedBrowserWebView.dll), unless the test says.
std::wstring browserVersion() {
  const std::string chosen = setting("TOVMERE_STANDIN_VERSION");
  if (!chosen.empty())
    return utf16(chosen);
  HMODULE self = nullptr;
  GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS |
                         GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                     reinterpret_cast<LPCWSTR>(&browserVersion), &self);
  wchar_t path[MAX_PATH] = {};
  GetModuleFileNameW(self, path, MAX_PATH);
  std::wstring folder = path;
  for (int up = 0; up < 3; ++up)
    folder.resize(std::min(folder.rfind(L'\\'), folder.size()));
  return folder.substr(folder.rfind(L'\\') + 1);
}

// Logs a variable of the program's environment as "KEY=VALUE", or "KEY unset".
void recordVariable(const wchar_t *name, const char *key) {
  std::wstring value(GetEnvironmentVariableW(name, nullptr, 0), L'\0');
  if (value.empty()) {
    record("%s unset", key);
    return;
  }
  value.resize(GetEnvironmentVariableW(name, value.data(), static_cast<DWORD>(value.size())));
  record("%s=%s", key, utf8(value.c_str()).c_str());
}

HRESULT STDMETHODCALLTYPE getBrowserVersionString(Object *, wchar_t **version) {
  const std::wstring text = browserVersion();
  record("get_BrowserVersionString %s", utf8(text.c_str()).c_str());
  if (!version)
    return E_POINTER;
  *version = runtimeText(text);
  return *version ? S_OK : E_OUTOFMEMORY;
}

HRESULT STDMETHODCALLTYPE createController(Object *, HWND parent, ComObject *handler) {
  record("CreateCoreWebView2Controller parent=0x%llx",
         static_cast<unsigned long long>(reinterpret_cast<UINT_PTR>(parent)));
  // The runtime takes the view's first background colour from the
  // environment as it makes the controller.
  recordVariable(L"WEBVIEW2_DEFAULT_BACKGROUND_COLOR", "defaultBackgroundColor");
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

// The current view reports its render process unresponsive while input it
// got stays unanswered. One timer, whichever view is current.
UINT_PTR reportTimer = 0;

void CALLBACK reportUnresponsive(HWND, UINT, UINT_PTR, DWORD) {
  Object *view = currentController ? currentController->view : nullptr;
  if (!view || view->closed || view->renderer == Object::Renderer::answers ||
      !view->inputUnanswered) {
    KillTimer(nullptr, std::exchange(reportTimer, 0));
    return;
  }
  raiseProcessFailed(2);
}

void heardInput(Object &view) {
  if (view.renderer == Object::Renderer::answers || view.inputUnanswered)
    return;
  view.inputUnanswered = true;
  if (!reportTimer)
    reportTimer = SetTimer(nullptr, 0, 2000, reportUnresponsive);
}

void setRenderer(Object &view, const std::string &state) {
  if (state == "busy") {
    view.renderer = Object::Renderer::busy;
  } else if (state == "hung") {
    view.renderer = Object::Renderer::hung;
  } else if (state == "answers") {
    view.renderer = Object::Renderer::answers;
    view.inputUnanswered = false;
    for (auto &complete : std::exchange(view.heldCalls, {}))
      later(std::move(complete));
  }
}

// Takes the command file, if the test has put one there, and does what it says.
void CALLBACK takeCommand(HWND, UINT, UINT_PTR, DWORD) {
  const std::string path = setting("TOVMERE_STANDIN_COMMANDS");
  FILE *file = path.empty() ? nullptr : std::fopen(path.c_str(), "rb");
  if (!file)
    return;
  std::string text(64 * 1024, '\0');
  text.resize(std::fread(text.data(), 1, text.size(), file));
  std::fclose(file);
  DeleteFileA(path.c_str());
  text.resize(std::min(text.find_first_of("\r\n"), text.size()));
  record("command %s", text.c_str());
  // The command's word and the rest after one space.
  const size_t space = text.find(' ');
  const std::string word = text.substr(0, space);
  const std::string rest = space == std::string::npos ? "" : text.substr(space + 1);
  Object *view = currentController ? currentController->view : nullptr;
  if (word == "fail" && std::atoi(rest.c_str()) == 2) {
    record("command refused: kind 2 comes of input to a render process that does not answer");
  } else if (word == "fail") {
    raiseProcessFailed(std::atoi(rest.c_str()));
  } else if (word == "renderer" && view) {
    setRenderer(*view, rest);
  } else if (word == "input" && view) {
    heardInput(*view);
  } else if (word == "release" && heldEnvironmentHandler) {
    completeEnvironment(std::exchange(heldEnvironmentHandler, nullptr));
  } else if (word == "event") {
    const size_t split = rest.find(' ');
    raiseProtocolEvent(rest.substr(0, split),
                       split == std::string::npos ? "{}" : rest.substr(split + 1));
  } else if (word == "context") {
    // As Chromium reports an isolated world of the main frame.
    raiseProtocolEvent("Runtime.executionContextCreated",
                       "{\"context\":{\"id\":" + rest +
                           ",\"origin\":\"://\",\"name\":\"tovmere-host\",\"uniqueId\":\"-1." +
                           rest +
                           "\",\"auxData\":{\"isDefault\":false,\"type\":\"isolated\","
                           "\"frameId\":\"MAINFRAME\"}}}");
  } else if (word == "report") {
    raiseProtocolEvent("Runtime.bindingCalled", "{\"name\":\"tovmereHostMessage\",\"payload\":\"" +
                                                    rest + "\",\"executionContextId\":1}");
  }
}

struct Tables {
  void *environment[8];
  void *settings[21];

  Tables() {
    fillUnknown(environment);
    fillUnexpected<3, 8>(environment);
    environment[3] = reinterpret_cast<void *>(&createController);
    environment[5] = reinterpret_cast<void *>(&getBrowserVersionString);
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
    view[36] = reinterpret_cast<void *>(&callDevToolsProtocolMethod);
    view[42] = reinterpret_cast<void *>(&getProtocolEventReceiver);

    fillUnknown(receiverTable);
    fillUnexpected<3, 5>(receiverTable);
    receiverTable[3] = reinterpret_cast<void *>(&addProtocolEventReceived);
    receiverTable[4] = reinterpret_cast<void *>(&removeProtocolEventReceived);
    fillUnknown(protocolArgsTable);
    protocolArgsTable[3] = reinterpret_cast<void *>(&getParameterObjectAsJson);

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
  if (!uiThread)
    uiThread = GetCurrentThreadId();
  record("CreateWebViewEnvironmentWithOptionsInternal checkRunningInstance=%d runtimeType=%d "
         "options=%s",
         checkRunningInstance ? 1 : 0, runtimeType, options ? "set" : "null");
  record("userDataFolder=%s", utf8(userDataFolder).c_str());
  // Which of the runtimes installed the program chose.
  HMODULE self = nullptr;
  wchar_t selfPath[MAX_PATH] = {};
  GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS |
                         GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                     reinterpret_cast<LPCWSTR>(&record), &self);
  GetModuleFileNameW(self, selfPath, MAX_PATH);
  record("library=%s", utf8(selfPath).c_str());
  // The runtime reads its additional browser arguments from the process's
  // environment block, where the program set them.
  recordVariable(L"WEBVIEW2_ADDITIONAL_BROWSER_ARGUMENTS", "additionalBrowserArguments");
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
