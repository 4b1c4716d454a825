// A stand-in for the system's media transport controls in the black-box
// tests. Registered in the test prefix as the activatable class
// Windows.Media.SystemMediaTransportControls (its DllPath), it is found by
// the system's runtime activation like the real class. It gives one set of
// controls per window through the interop interface, writes every call it
// receives to a log the tests read, and raises ButtonPressed on demand.
//
// As the system does, it raises ButtonPressed for whatever button the test
// presses (Microsoft's reference of SystemMediaTransportControls.ButtonPressed:
// "occurs when a button is pressed"); IsNextEnabled and IsPreviousEnabled
// only say whether the system offers those buttons ("true if the next button
// is supported"), so a program must not count on never hearing them.
//
// Its vtables are written out slot by slot from the published interface
// order, independently of the program's own declarations, so a slot the
// program gets wrong shows up as a wrong or unexpected call in the log.
//
// Environment variables (inherited from the program's process):
//   TOVMERE_MEDIA_LOG       file the call log is appended to (one call a line)
//   TOVMERE_MEDIA_COMMANDS  file a test writes one command into (written elsewhere
//                           and renamed); a thread of the stand-in's own takes it,
//                           deletes it and logs "command <text>". Commands:
//                             press N   raises ButtonPressed with button N (Play 0,
//                                       Pause 1, Stop 2, ... Next 6, Previous 7) on
//                                       that thread, as the system raises it on a
//                                       thread of its own; logs "raised N handlers=K"
//
// Log lines: "DllGetActivationFactory NAME", "factory QueryInterface interop|other",
// "GetForWindow window=yes|no iid=controls|other", "put_PlaybackStatus Closed|Changing|
// Stopped|Playing|Paused", "put_Is…Enabled 0|1", "put_Type N", "put_Title TEXT" (UTF-8),
// "Update", "ClearAll", "add_ButtonPressed handler-iid=yes|no",
// "remove_ButtonPressed token-known|token-unknown", and "unexpected NAME" for any slot the
// program has no business with.
#include <windows.h>

#include <unknwn.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

using HString = struct StandinHString *;
using Boolean = unsigned char;
struct Token {
  INT64 value;
};

// {00000035-0000-0000-C000-000000000046} IActivationFactory
const IID activationFactoryIid = {
    0x00000035, 0x0000, 0x0000, {0xc0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46}};
// {AF86E2E0-B12D-4C6A-9C5A-D7AA65101E90} IInspectable
const IID inspectableIid = {
    0xaf86e2e0, 0xb12d, 0x4c6a, {0x9c, 0x5a, 0xd7, 0xaa, 0x65, 0x10, 0x1e, 0x90}};
// {DDB0472D-C911-4A1F-86D9-DC3D71A95F5A} ISystemMediaTransportControlsInterop
const IID interopIid = {
    0xddb0472d, 0xc911, 0x4a1f, {0x86, 0xd9, 0xdc, 0x3d, 0x71, 0xa9, 0x5f, 0x5a}};
// {99FA3FF4-1742-42A6-902E-087D41F965EC} ISystemMediaTransportControls
const IID controlsIid = {
    0x99fa3ff4, 0x1742, 0x42a6, {0x90, 0x2e, 0x08, 0x7d, 0x41, 0xf9, 0x65, 0xec}};
// {8ABBC53E-FA55-4ECF-AD8E-C984E5DD1550} ISystemMediaTransportControlsDisplayUpdater
const IID updaterIid = {
    0x8abbc53e, 0xfa55, 0x4ecf, {0xad, 0x8e, 0xc9, 0x84, 0xe5, 0xdd, 0x15, 0x50}};
// {6BBF0C59-D0A0-4D26-92A0-F978E1D18E7B} IMusicDisplayProperties
const IID musicIid = {0x6bbf0c59, 0xd0a0, 0x4d26, {0x92, 0xa0, 0xf9, 0x78, 0xe1, 0xd1, 0x8e, 0x7b}};
// {B7F47116-A56F-4DC8-9E11-92031F4A87C2} ISystemMediaTransportControlsButtonPressedEventArgs
const IID argsIid = {0xb7f47116, 0xa56f, 0x4dc8, {0x9e, 0x11, 0x92, 0x03, 0x1f, 0x4a, 0x87, 0xc2}};
// {0557E996-7B23-5BAE-AA81-EA0D671143A4} TypedEventHandler<SystemMediaTransportControls,
// SystemMediaTransportControlsButtonPressedEventArgs>
const IID handlerIid = {
    0x0557e996, 0x7b23, 0x5bae, {0xaa, 0x81, 0xea, 0x0d, 0x67, 0x11, 0x43, 0xa4}};

CRITICAL_SECTION logLock;

std::string setting(const char *name) {
  const char *value = std::getenv(name);
  return value ? value : "";
}

void log(const std::string &line) {
  const std::string path = setting("TOVMERE_MEDIA_LOG");
  if (path.empty())
    return;
  EnterCriticalSection(&logLock);
  if (FILE *file = std::fopen(path.c_str(), "ab")) {
    std::fputs((line + "\n").c_str(), file);
    std::fclose(file);
  }
  LeaveCriticalSection(&logLock);
}

// The text of an HSTRING, through the system's own reader.
std::string text(HString string) {
  using RawBuffer = const wchar_t *(WINAPI *)(HString, UINT32 *);
  static const RawBuffer rawBuffer = reinterpret_cast<RawBuffer>(reinterpret_cast<void *>(
      GetProcAddress(GetModuleHandleW(L"combase.dll"), "WindowsGetStringRawBuffer")));
  if (!string || !rawBuffer)
    return "";
  UINT32 length = 0;
  const wchar_t *characters = rawBuffer(string, &length);
  const int size = WideCharToMultiByte(CP_UTF8, 0, characters, static_cast<int>(length), nullptr, 0,
                                       nullptr, nullptr);
  std::string utf8(static_cast<std::size_t>(size), '\0');
  WideCharToMultiByte(CP_UTF8, 0, characters, static_cast<int>(length), utf8.data(), size, nullptr,
                      nullptr);
  return utf8;
}

const char *statusName(int status) {
  static const char *const names[] = {"Closed", "Changing", "Stopped", "Playing", "Paused"};
  return status >= 0 && status < 5 ? names[status] : "out-of-range";
}

// Reference counting shared by every object here; they live as long as the
// program holds them (the controls and updater for the whole run). Its
// virtual destructor takes the vtable slots after Base's, so every slot of an
// interface is declared in Base.
template <typename Base> class Counted : public Base {
public:
  ULONG STDMETHODCALLTYPE AddRef() override { return InterlockedIncrement(&references_); }
  ULONG STDMETHODCALLTYPE Release() override {
    const LONG left = InterlockedDecrement(&references_);
    if (left == 0)
      delete this;
    return static_cast<ULONG>(left);
  }

protected:
  virtual ~Counted() = default;
  HRESULT answer(REFIID id, const IID &own, void **object) {
    if (!object)
      return E_POINTER;
    if (IsEqualIID(id, IID_IUnknown) || IsEqualIID(id, inspectableIid) || IsEqualIID(id, own)) {
      this->AddRef();
      *object = static_cast<Base *>(this);
      return S_OK;
    }
    *object = nullptr;
    return E_NOINTERFACE;
  }

private:
  LONG references_ = 1;
};

// IInspectable's slots 3-5, which the program never needs.
class Inspectable : public IUnknown {
public:
  virtual HRESULT STDMETHODCALLTYPE GetIids(ULONG *, IID **) {
    log("unexpected GetIids");
    return E_NOTIMPL;
  }
  virtual HRESULT STDMETHODCALLTYPE GetRuntimeClassName(HString *) {
    log("unexpected GetRuntimeClassName");
    return E_NOTIMPL;
  }
  virtual HRESULT STDMETHODCALLTYPE GetTrustLevel(int *) {
    log("unexpected GetTrustLevel");
    return E_NOTIMPL;
  }
};

#define UNEXPECTED(name, ...)                                                                      \
  virtual HRESULT STDMETHODCALLTYPE name(__VA_ARGS__) {                                            \
    log("unexpected " #name);                                                                      \
    return E_NOTIMPL;                                                                              \
  }

class MusicPropertiesSlots : public Inspectable {
public:
  UNEXPECTED(get_Title, HString *)                                // 6
  virtual HRESULT STDMETHODCALLTYPE put_Title(HString value) = 0; // 7
  UNEXPECTED(get_AlbumArtist, HString *)                          // 8
  UNEXPECTED(put_AlbumArtist, HString)                            // 9
  UNEXPECTED(get_Artist, HString *)                               // 10
  UNEXPECTED(put_Artist, HString)                                 // 11
};

class MusicProperties final : public Counted<MusicPropertiesSlots> {
public:
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID id, void **object) override {
    return answer(id, musicIid, object);
  }
  HRESULT STDMETHODCALLTYPE put_Title(HString value) override {
    log("put_Title " + text(value));
    return S_OK;
  }
};

class UpdaterSlots : public Inspectable {
public:
  UNEXPECTED(get_Type, int *)                                             // 6
  virtual HRESULT STDMETHODCALLTYPE put_Type(int type) = 0;               // 7
  UNEXPECTED(get_AppMediaId, HString *)                                   // 8
  UNEXPECTED(put_AppMediaId, HString)                                     // 9
  UNEXPECTED(get_Thumbnail, IUnknown **)                                  // 10
  UNEXPECTED(put_Thumbnail, IUnknown *)                                   // 11
  virtual HRESULT STDMETHODCALLTYPE get_MusicProperties(IUnknown **) = 0; // 12
  UNEXPECTED(get_VideoProperties, IUnknown **)                            // 13
  UNEXPECTED(get_ImageProperties, IUnknown **)                            // 14
  UNEXPECTED(CopyFromFileAsync, int, IUnknown *, IUnknown **)             // 15
  virtual HRESULT STDMETHODCALLTYPE ClearAll() = 0;                       // 16
  virtual HRESULT STDMETHODCALLTYPE Update() = 0;                         // 17
};

class DisplayUpdater final : public Counted<UpdaterSlots> {
public:
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID id, void **object) override {
    return answer(id, updaterIid, object);
  }
  HRESULT STDMETHODCALLTYPE put_Type(int type) override {
    log("put_Type " + std::to_string(type));
    type_ = type;
    return S_OK;
  }
  // As the system's: music properties only for music.
  HRESULT STDMETHODCALLTYPE get_MusicProperties(IUnknown **value) override {
    log("get_MusicProperties");
    if (!value)
      return E_POINTER;
    if (type_ != 1) {
      *value = nullptr;
      return static_cast<HRESULT>(0x8000000E); // E_ILLEGAL_METHOD_CALL
    }
    *value = new MusicProperties;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE ClearAll() override {
    log("ClearAll");
    type_ = 0;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE Update() override {
    log("Update");
    return S_OK;
  }

private:
  int type_ = 0;
};

class ArgsSlots : public Inspectable {
public:
  virtual HRESULT STDMETHODCALLTYPE get_Button(int *value) = 0; // 6
};

class ButtonPressedArgs final : public Counted<ArgsSlots> {
public:
  explicit ButtonPressedArgs(int button) : button_(button) {}
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID id, void **object) override {
    return answer(id, argsIid, object);
  }
  HRESULT STDMETHODCALLTYPE get_Button(int *value) override {
    if (!value)
      return E_POINTER;
    *value = button_;
    return S_OK;
  }

private:
  int button_;
};

} // namespace

// The program's handler, the one interface here that the stand-in calls and
// does not implement. Outside the unnamed namespace: there, with no class of
// this file deriving from it, the compiler may take its calls for
// unreachable.
namespace standin {
class ButtonPressedHandler : public IUnknown {
public:
  virtual HRESULT STDMETHODCALLTYPE Invoke(IUnknown *sender, IUnknown *args) = 0; // 3
};
} // namespace standin

namespace {

using standin::ButtonPressedHandler;

#define FLAG(name)                                                                                 \
  UNEXPECTED(get_##name, Boolean *)                                                                \
  virtual HRESULT STDMETHODCALLTYPE put_##name(Boolean value) {                                    \
    log("put_" #name " " + std::to_string(value));                                                 \
    return S_OK;                                                                                   \
  }

class ControlsSlots : public Inspectable {
public:
  UNEXPECTED(get_PlaybackStatus, int *)                                  // 6
  virtual HRESULT STDMETHODCALLTYPE put_PlaybackStatus(int status) = 0;  // 7
  virtual HRESULT STDMETHODCALLTYPE get_DisplayUpdater(IUnknown **) = 0; // 8
  UNEXPECTED(get_SoundLevel, int *)                                      // 9
  FLAG(IsEnabled)                                                        // 10, 11
  FLAG(IsPlayEnabled)                                                    // 12, 13
  FLAG(IsStopEnabled)                                                    // 14, 15
  FLAG(IsPauseEnabled)                                                   // 16, 17
  FLAG(IsRecordEnabled)                                                  // 18, 19
  FLAG(IsFastForwardEnabled)                                             // 20, 21
  FLAG(IsRewindEnabled)                                                  // 22, 23
  FLAG(IsPreviousEnabled)                                                // 24, 25
  FLAG(IsNextEnabled)                                                    // 26, 27
  FLAG(IsChannelUpEnabled)                                               // 28, 29
  FLAG(IsChannelDownEnabled)                                             // 30, 31
  virtual HRESULT STDMETHODCALLTYPE add_ButtonPressed(ButtonPressedHandler *, Token *) = 0; // 32
  virtual HRESULT STDMETHODCALLTYPE remove_ButtonPressed(Token) = 0;                        // 33
  UNEXPECTED(add_PropertyChanged, IUnknown *, Token *)                                      // 34
  UNEXPECTED(remove_PropertyChanged, Token)                                                 // 35
};

class Controls final : public Counted<ControlsSlots> {
public:
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID id, void **object) override {
    return answer(id, controlsIid, object);
  }
  HRESULT STDMETHODCALLTYPE put_PlaybackStatus(int status) override {
    log(std::string("put_PlaybackStatus ") + statusName(status));
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE get_DisplayUpdater(IUnknown **value) override {
    log("get_DisplayUpdater");
    if (!value)
      return E_POINTER;
    updater_->AddRef();
    *value = updater_;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE add_ButtonPressed(ButtonPressedHandler *handler,
                                              Token *token) override {
    if (!handler || !token)
      return E_POINTER;
    // The program's handler must answer for its own interface.
    IUnknown *asked = nullptr;
    const bool answers =
        handler->QueryInterface(handlerIid, reinterpret_cast<void **>(&asked)) >= 0;
    if (asked)
      asked->Release();
    log(std::string("add_ButtonPressed handler-iid=") + (answers ? "yes" : "no"));
    handler->AddRef();
    EnterCriticalSection(&logLock);
    handlers_.push_back({++lastToken_, handler});
    LeaveCriticalSection(&logLock);
    token->value = lastToken_;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE remove_ButtonPressed(Token token) override {
    ButtonPressedHandler *removed = nullptr;
    EnterCriticalSection(&logLock);
    for (auto entry = handlers_.begin(); entry != handlers_.end(); ++entry)
      if (entry->first == token.value) {
        removed = entry->second;
        handlers_.erase(entry);
        break;
      }
    LeaveCriticalSection(&logLock);
    log(std::string("remove_ButtonPressed ") + (removed ? "token-known" : "token-unknown"));
    if (removed)
      removed->Release();
    return S_OK;
  }

  // On the caller's thread, as the system does on one of its own.
  void press(int button) {
    EnterCriticalSection(&logLock);
    std::vector<ButtonPressedHandler *> current;
    for (const auto &entry : handlers_) {
      entry.second->AddRef();
      current.push_back(entry.second);
    }
    LeaveCriticalSection(&logLock);
    log("raised " + std::to_string(button) + " handlers=" + std::to_string(current.size()));
    for (ButtonPressedHandler *handler : current) {
      auto *args = new ButtonPressedArgs(button);
      handler->Invoke(this, args);
      args->Release();
      handler->Release();
    }
  }

private:
  DisplayUpdater *updater_ = new DisplayUpdater; // held for the whole run
  std::vector<std::pair<INT64, ButtonPressedHandler *>> handlers_;
  INT64 lastToken_ = 0;
};

Controls *windowControls = nullptr; // one window, one set of controls

class InteropSlots : public Inspectable {
public:
  virtual HRESULT STDMETHODCALLTYPE GetForWindow(HWND, REFIID, void **) = 0; // 6
};

class Interop final : public Counted<InteropSlots> {
public:
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID id, void **object) override {
    return answer(id, interopIid, object);
  }
  HRESULT STDMETHODCALLTYPE GetForWindow(HWND window, REFIID id, void **controls) override {
    const bool known = IsEqualIID(id, controlsIid);
    log(std::string("GetForWindow window=") + (IsWindow(window) ? "yes" : "no") +
        " iid=" + (known ? "controls" : "other"));
    if (!controls)
      return E_POINTER;
    *controls = nullptr;
    if (!known)
      return E_NOINTERFACE;
    if (!windowControls)
      windowControls = new Controls;
    windowControls->AddRef();
    *controls = windowControls;
    return S_OK;
  }
};

// IActivationFactory: ActivateInstance at slot 6; the class is reached only
// through its interop interface.
class FactorySlots : public Inspectable {
public:
  UNEXPECTED(ActivateInstance, IUnknown **) // 6
};

class Factory final : public Counted<FactorySlots> {
public:
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID id, void **object) override {
    if (object && IsEqualIID(id, interopIid)) {
      log("factory QueryInterface interop");
      *object = new Interop;
      return S_OK;
    }
    if (IsEqualIID(id, activationFactoryIid))
      return answer(id, activationFactoryIid, object);
    log("factory QueryInterface other");
    return answer(id, activationFactoryIid, object);
  }
};

DWORD WINAPI takeCommands(void *) {
  const std::string path = setting("TOVMERE_MEDIA_COMMANDS");
  for (;;) {
    Sleep(20);
    FILE *file = path.empty() ? nullptr : std::fopen(path.c_str(), "rb");
    if (!file)
      continue;
    char buffer[256] = {};
    const std::size_t length = std::fread(buffer, 1, sizeof buffer - 1, file);
    std::fclose(file);
    std::string command(buffer, length);
    while (!command.empty() && (command.back() == '\n' || command.back() == '\r'))
      command.pop_back();
    log("command " + command);
    if (command.rfind("press ", 0) == 0 && windowControls)
      windowControls->press(std::atoi(command.c_str() + 6));
    std::remove(path.c_str());
  }
}

} // namespace

extern "C" __declspec(dllexport) HRESULT WINAPI
    DllGetActivationFactory(HString classId, IUnknown **factory) {
  log("DllGetActivationFactory " + text(classId));
  if (!factory)
    return E_POINTER;
  *factory = nullptr;
  if (text(classId) != "Windows.Media.SystemMediaTransportControls")
    return CLASS_E_CLASSNOTAVAILABLE;
  static const HANDLE commands = CreateThread(nullptr, 0, takeCommands, nullptr, 0, nullptr);
  (void)commands;
  *factory = new Factory;
  return S_OK;
}

BOOL WINAPI DllMain(HINSTANCE, DWORD reason, void *) {
  if (reason == DLL_PROCESS_ATTACH)
    InitializeCriticalSection(&logLock);
  return TRUE;
}
