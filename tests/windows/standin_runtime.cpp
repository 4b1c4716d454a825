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
//   TOVMERE_STANDIN_LOG    file the call log is appended to (one call a line)
//   TOVMERE_STANDIN_PAGE   file that receives the text given to NavigateToString,
//                          as the UTF-16LE bytes received
//   TOVMERE_STANDIN_FAIL   one of: entry (the entry point returns E_ACCESSDENIED),
//                          environment / controller (that completion reports E_FAIL),
//                          settings (get_Settings fails), devtools / contextmenus
//                          (switching that setting refuses with E_ACCESSDENIED)
//   TOVMERE_STANDIN_HOLD   "environment": the environment never completes
//
// Completions are delivered later, through a thread timer, as the real
// runtime does: a program that does not pump messages while it waits hangs.

#include <windows.h>

#include <unknwn.h>

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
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

Object settingsObject{nullptr, 1, &settingsIid, "Settings"};
Object viewObject{nullptr, 1, &viewIid, "View"};
Object controllerObject{nullptr, 1, &controllerIid, "Controller"};
Object environmentObject{nullptr, 1, &environmentIid, "Environment"};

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

HRESULT STDMETHODCALLTYPE getSettings(Object *, Object **settings) {
  record("get_Settings");
  if (failing("settings")) {
    *settings = nullptr;
    return E_NOINTERFACE;
  }
  ++settingsObject.references;
  *settings = &settingsObject;
  return S_OK;
}

HRESULT STDMETHODCALLTYPE navigateToString(Object *, const wchar_t *text) {
  const size_t length = text ? std::wcslen(text) : 0;
  record("NavigateToString characters=%zu", length);
  const std::string path = setting("TOVMERE_STANDIN_PAGE");
  if (!path.empty()) {
    if (FILE *file = std::fopen(path.c_str(), "wb")) {
      std::fwrite(text, sizeof(wchar_t), length, file);
      std::fclose(file);
    }
  }
  return S_OK;
}

HRESULT STDMETHODCALLTYPE navigate(Object *, const wchar_t *uri) {
  record("Navigate %s", utf8(uri).c_str());
  return S_OK;
}

// ---- ICoreWebView2Controller -----------------------------------------------

RECT currentBounds{};

HRESULT STDMETHODCALLTYPE getIsVisible(Object *, BOOL *visible) {
  record("get_IsVisible");
  *visible = TRUE;
  return S_OK;
}
HRESULT STDMETHODCALLTYPE putIsVisible(Object *, BOOL visible) {
  record("put_IsVisible %d", visible ? 1 : 0);
  return S_OK;
}
HRESULT STDMETHODCALLTYPE getBounds(Object *, RECT *bounds) {
  record("get_Bounds");
  *bounds = currentBounds;
  return S_OK;
}
HRESULT STDMETHODCALLTYPE putBounds(Object *, RECT bounds) {
  record("put_Bounds %ld %ld %ld %ld", bounds.left, bounds.top, bounds.right, bounds.bottom);
  currentBounds = bounds;
  return S_OK;
}
HRESULT STDMETHODCALLTYPE moveFocus(Object *, int reason) {
  record("MoveFocus %d", reason);
  return S_OK;
}
HRESULT STDMETHODCALLTYPE notifyParentWindowPositionChanged(Object *) {
  record("NotifyParentWindowPositionChanged");
  return S_OK;
}
HRESULT STDMETHODCALLTYPE closeController(Object *) {
  record("Close");
  return S_OK;
}
HRESULT STDMETHODCALLTYPE getCoreWebView2(Object *, Object **view) {
  record("get_CoreWebView2");
  ++viewObject.references;
  *view = &viewObject;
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
  later([handler] {
    if (failing("controller")) {
      record("controller-completed 0x80004005");
      callInvoke(handler, E_FAIL, nullptr);
    } else {
      record("controller-completed 0x00000000");
      callInvoke(handler, S_OK, &controllerObject);
    }
    callRelease(handler);
  });
  return S_OK;
}

struct Tables {
  void *environment[8];
  void *controller[26];
  void *view[61];
  void *settings[21];

  Tables() {
    fillUnknown(environment);
    fillUnexpected<3, 8>(environment);
    environment[3] = reinterpret_cast<void *>(&createController);
    environmentObject.vtable = environment;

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
    controllerObject.vtable = controller;

    fillUnknown(view);
    fillUnexpected<3, 61>(view);
    view[3] = reinterpret_cast<void *>(&getSettings);
    view[5] = reinterpret_cast<void *>(&navigate);
    view[6] = reinterpret_cast<void *>(&navigateToString);
    viewObject.vtable = view;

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
  if (failing("entry"))
    return E_ACCESSDENIED;
  if (!handler)
    return E_INVALIDARG;
  callAddRef(handler);
  if (setting("TOVMERE_STANDIN_HOLD") == "environment") {
    record("environment-held");
    return S_OK;
  }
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
  return S_OK;
}
