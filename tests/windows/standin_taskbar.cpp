// A stand-in for the taskbar's list object (CLSID_TaskbarList) for the
// black-box tests: an in-process COM server that a test registers in the
// place of the system's own (…\Software\Classes\CLSID\{…}\InprocServer32:
// Wine 8 reads the machine's, HKLM). It writes every call the program makes
// to a log the tests read.
//
// Its vtable and the button structure are written out from the published
// interface order and layout (ITaskbarList, ITaskbarList2, ITaskbarList3,
// ITaskbarList4), independently of the program's headers.
//
// Environment variables (inherited from the program's process):
//   TOVMERE_TASKBAR_LOG        file the call log is appended to (one line a call, then
//                              one "  button …" line per button a call carries, all
//                              written at once)
//   TOVMERE_TASKBAR_FAIL       "hrinit": HrInit fails with E_FAIL
//   TOVMERE_TASKBAR_BUTTON     a file whose presence means Explorer has made the window's
//                              taskbar button (it does so as the window is first shown,
//                              and then sends "TaskbarButtonCreated"); without it, both
//                              ThumbBar calls fail (E_FAIL) and log "no-button"
//   TOVMERE_TASKBAR_RESTARTED  a file whose presence means Explorer started again: the
//                              next ThumbBarAddButtons deletes it and finds a taskbar
//                              button without a toolbar
//
// As the taskbar does, ThumbBarAddButtons refuses a window that has its
// toolbar already (E_INVALIDARG), and fewer than 1 or more than 7 buttons
// (E_INVALIDARG, logged "count-refused"): Microsoft's reference of
// ITaskbarList3::ThumbBarAddButtons (learn.microsoft.com, shobjidl_core.h)
// says the set is fixed once added, in its order left to right, and can only
// be updated, through ThumbBarUpdateButtons. The taskbar shows the icons it was handed
// until it gets others: a call that finds one of the last call's icons
// destroyed logs "  held icon gone".
//
// Button lines: "  button ID flags=F tip=TEXT icon=WxH:HASH:RRGGBB" with the
// mask's parts only (flags, tip, icon), HASH the FNV-1a hash of the icon's
// alpha channel, so that tests can tell glyphs apart, and RRGGBB the colour
// of its opaque pixels.
#include "standin_log.h"

#include <windows.h>

#include <cstdarg>
#include <cstdio>
#include <set>
#include <string>
#include <vector>

namespace {

using standin::setting;
using standin::utf8;

// {56FDF344-FD6D-11D0-958A-006097C9A090}
const CLSID taskbarListClass = {
    0x56fdf344, 0xfd6d, 0x11d0, {0x95, 0x8a, 0x00, 0x60, 0x97, 0xc9, 0xa0, 0x90}};
const IID unknownIid = {
    0x00000000, 0x0000, 0x0000, {0xc0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46}};
const IID classFactoryIid = {
    0x00000001, 0x0000, 0x0000, {0xc0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46}};
// ITaskbarList, ITaskbarList2, ITaskbarList3, ITaskbarList4.
const IID taskbarIids[] = {
    {0x56fdf342, 0xfd6d, 0x11d0, {0x95, 0x8a, 0x00, 0x60, 0x97, 0xc9, 0xa0, 0x90}},
    {0x602d4995, 0xb13a, 0x429b, {0xa6, 0x6e, 0x19, 0x35, 0xe4, 0x4f, 0x43, 0x17}},
    {0xea1afb91, 0x9e28, 0x4b86, {0x90, 0xe9, 0x9e, 0x9f, 0x8a, 0x5e, 0xef, 0xaf}},
    {0xc43dc798, 0x95d1, 0x4bea, {0x90, 0x30, 0xbb, 0x99, 0xe2, 0x98, 0x3a, 0x1a}},
};

// THUMBBUTTON as published: mask, id, bitmap index, icon, tip, flags.
struct Button {
  DWORD mask; // THB_BITMAP 1, THB_ICON 2, THB_TOOLTIP 4, THB_FLAGS 8
  UINT id;
  UINT bitmap;
  HICON icon;
  wchar_t tip[260];
  DWORD flags; // THBF_ENABLED 0, THBF_DISABLED 1, …
};

standin::Log taskbarLog("TOVMERE_TASKBAR_LOG");

void record(const char *format, ...) {
  va_list arguments;
  va_start(arguments, format);
  taskbarLog.line(format, arguments);
  va_end(arguments);
}

// "WxH:HASH" of an icon's colour bitmap, read back as 32-bit pixels.
std::string describeIcon(HICON icon) {
  ICONINFO parts{};
  if (!icon || !GetIconInfo(icon, &parts))
    return "none";
  BITMAP colour{};
  GetObjectW(parts.hbmColor, sizeof colour, &colour);
  BITMAPINFO info{};
  info.bmiHeader.biSize = sizeof info.bmiHeader;
  info.bmiHeader.biWidth = colour.bmWidth;
  info.bmiHeader.biHeight = -colour.bmHeight;
  info.bmiHeader.biPlanes = 1;
  info.bmiHeader.biBitCount = 32;
  info.bmiHeader.biCompression = BI_RGB;
  std::vector<DWORD> pixels(static_cast<size_t>(colour.bmWidth) * colour.bmHeight);
  const HDC screen = GetDC(nullptr);
  GetDIBits(screen, parts.hbmColor, 0, colour.bmHeight, pixels.data(), &info, DIB_RGB_COLORS);
  ReleaseDC(nullptr, screen);
  DeleteObject(parts.hbmColor);
  DeleteObject(parts.hbmMask);
  unsigned hash = 2166136261u;
  DWORD ink = 0;
  for (const DWORD pixel : pixels) {
    hash = (hash ^ (pixel >> 24)) * 16777619u;
    if (pixel >> 24 == 0xFF)
      ink = pixel & 0xFFFFFF;
  }
  char text[64];
  std::snprintf(text, sizeof text, "%ldx%ld:%08x:%06lx", colour.bmWidth, colour.bmHeight, hash,
                static_cast<unsigned long>(ink));
  return text;
}

// The "  button …" lines of a call's buttons, each after a line end: they
// are written with the call's own line at once, so that a test never reads
// a call without its buttons.
std::string buttonLines(const Button *buttons, UINT count) {
  std::string lines;
  for (UINT i = 0; buttons && i < count; ++i) {
    const Button &button = buttons[i];
    lines += "\n  button " + std::to_string(button.id);
    if (button.mask & 8)
      lines += " flags=" + std::to_string(button.flags);
    if (button.mask & 4)
      lines += " tip=" + utf8(button.tip);
    if (button.mask & 2)
      lines += " icon=" + describeIcon(button.icon);
    if (button.mask & 1)
      lines += " bitmap=" + std::to_string(button.bitmap);
  }
  return lines;
}

struct Object {
  void **vtable;
  LONG references;
};

std::set<HWND> withToolbar;
std::vector<HICON> held; // the icons of the last call

bool buttonExists() {
  const std::string button = setting("TOVMERE_TASKBAR_BUTTON");
  return button.empty() || GetFileAttributesA(button.c_str()) != INVALID_FILE_ATTRIBUTES;
}

// Checks that the icons the taskbar shows still exist, then holds the new ones.
void takeIcons(const Button *buttons, UINT count) {
  for (const HICON icon : held) {
    ICONINFO parts{};
    if (!GetIconInfo(icon, &parts)) {
      record("  held icon gone");
      break;
    }
    DeleteObject(parts.hbmColor);
    DeleteObject(parts.hbmMask);
  }
  held.clear();
  for (UINT i = 0; buttons && i < count; ++i)
    if ((buttons[i].mask & 2) && buttons[i].icon)
      held.push_back(buttons[i].icon);
}

HRESULT STDMETHODCALLTYPE queryInterface(Object *self, const IID &iid, void **result);
ULONG STDMETHODCALLTYPE addRef(Object *self) { return InterlockedIncrement(&self->references); }
ULONG STDMETHODCALLTYPE release(Object *self) { return InterlockedDecrement(&self->references); }

template <int Slot> HRESULT STDMETHODCALLTYPE unexpected(Object *) {
  record("unexpected slot %d", Slot);
  return E_NOTIMPL;
}

HRESULT STDMETHODCALLTYPE hrInit(Object *) {
  record("HrInit");
  return setting("TOVMERE_TASKBAR_FAIL") == "hrinit" ? E_FAIL : S_OK;
}

HRESULT STDMETHODCALLTYPE thumbBarAddButtons(Object *, HWND window, UINT count, Button *buttons) {
  if (!buttonExists()) {
    record("ThumbBarAddButtons hwnd=0x%llx count=%u no-button",
           static_cast<unsigned long long>(reinterpret_cast<UINT_PTR>(window)), count);
    return E_FAIL;
  }
  if (count < 1 || count > 7) {
    record("ThumbBarAddButtons hwnd=0x%llx count=%u count-refused",
           static_cast<unsigned long long>(reinterpret_cast<UINT_PTR>(window)), count);
    return E_INVALIDARG;
  }
  const std::string restarted = setting("TOVMERE_TASKBAR_RESTARTED");
  if (!restarted.empty() && DeleteFileA(restarted.c_str()))
    withToolbar.clear();
  const bool refused = !withToolbar.insert(window).second;
  record("ThumbBarAddButtons hwnd=0x%llx count=%u%s%s",
         static_cast<unsigned long long>(reinterpret_cast<UINT_PTR>(window)), count,
         refused ? " refused" : "", buttonLines(buttons, count).c_str());
  if (!refused)
    takeIcons(buttons, count);
  return refused ? E_INVALIDARG : S_OK;
}

HRESULT STDMETHODCALLTYPE thumbBarUpdateButtons(Object *, HWND window, UINT count,
                                                Button *buttons) {
  const bool exists = buttonExists();
  record("ThumbBarUpdateButtons hwnd=0x%llx count=%u%s",
         static_cast<unsigned long long>(reinterpret_cast<UINT_PTR>(window)), count,
         exists ? buttonLines(buttons, count).c_str() : " no-button");
  if (!exists)
    return E_FAIL;
  takeIcons(buttons, count);
  return S_OK;
}

void *taskbarTable[22];
Object taskbarObject{taskbarTable, 1};

HRESULT STDMETHODCALLTYPE queryInterface(Object *self, const IID &iid, void **result) {
  bool known = IsEqualIID(iid, unknownIid);
  for (const IID &taskbarIid : taskbarIids)
    known = known || IsEqualIID(iid, taskbarIid);
  if (!known) {
    *result = nullptr;
    return E_NOINTERFACE;
  }
  addRef(self);
  *result = self;
  return S_OK;
}

template <int First, int Count> void fillUnexpected(void **table) {
  if constexpr (First < Count) {
    table[First] = reinterpret_cast<void *>(&unexpected<First>);
    fillUnexpected<First + 1, Count>(table);
  }
}

// ---- The class factory -----------------------------------------------------

HRESULT STDMETHODCALLTYPE factoryQueryInterface(Object *self, const IID &iid, void **result) {
  if (IsEqualIID(iid, unknownIid) || IsEqualIID(iid, classFactoryIid)) {
    addRef(self);
    *result = self;
    return S_OK;
  }
  *result = nullptr;
  return E_NOINTERFACE;
}

HRESULT STDMETHODCALLTYPE createInstance(Object *, IUnknown *outer, const IID &iid, void **result) {
  record("CreateInstance");
  if (outer)
    return CLASS_E_NOAGGREGATION;
  return queryInterface(&taskbarObject, iid, result);
}

HRESULT STDMETHODCALLTYPE lockServer(Object *, BOOL) { return S_OK; }

void *factoryTable[5];
Object factoryObject{factoryTable, 1};

struct Tables {
  Tables() {
    fillUnexpected<3, 22>(taskbarTable);
    taskbarTable[0] = reinterpret_cast<void *>(&queryInterface);
    taskbarTable[1] = reinterpret_cast<void *>(&addRef);
    taskbarTable[2] = reinterpret_cast<void *>(&release);
    taskbarTable[3] = reinterpret_cast<void *>(&hrInit);
    taskbarTable[15] = reinterpret_cast<void *>(&thumbBarAddButtons);
    taskbarTable[16] = reinterpret_cast<void *>(&thumbBarUpdateButtons);

    factoryTable[0] = reinterpret_cast<void *>(&factoryQueryInterface);
    factoryTable[1] = reinterpret_cast<void *>(&addRef);
    factoryTable[2] = reinterpret_cast<void *>(&release);
    factoryTable[3] = reinterpret_cast<void *>(&createInstance);
    factoryTable[4] = reinterpret_cast<void *>(&lockServer);
  }
};

Tables tables;

} // namespace

extern "C" __declspec(dllexport) HRESULT STDAPICALLTYPE
    DllGetClassObject(const CLSID &clsid, const IID &iid, void **result) {
  if (!IsEqualCLSID(clsid, taskbarListClass)) {
    *result = nullptr;
    return CLASS_E_CLASSNOTAVAILABLE;
  }
  return factoryQueryInterface(&factoryObject, iid, result);
}

// Stays loaded: the log shows what the program did, to the end.
extern "C" __declspec(dllexport) HRESULT STDAPICALLTYPE DllCanUnloadNow() { return S_FALSE; }
