#include "media_controls.h"

#include "status_code.h"
#include "utf16.h"

#include <cstdio>
#include <string_view>

namespace tovmere {
namespace {

void diagnose(const std::string &text) {
  std::fputs(("tovmere: media controls: " + text + "\n").c_str(), stderr);
  std::fflush(stderr);
}

std::string statusText(HRESULT status) {
  return statusCodeText(static_cast<std::uint32_t>(status));
}

// The Windows Runtime's string and activation functions, from combase.dll at
// run time: systems without them simply have no media controls, and no
// import library is needed to build.
struct WindowsRuntime {
  using CreateString = HRESULT(WINAPI *)(const wchar_t *, UINT32, smtc::HString *);
  using DeleteString = HRESULT(WINAPI *)(smtc::HString);
  using GetActivationFactory = HRESULT(WINAPI *)(smtc::HString, REFIID, void **);

  CreateString createString = nullptr;
  DeleteString deleteString = nullptr;
  GetActivationFactory getActivationFactory = nullptr;

  explicit operator bool() const { return createString && deleteString && getActivationFactory; }
};

template <typename Function> Function find(HMODULE library, const char *name) {
  return reinterpret_cast<Function>(reinterpret_cast<void *>(GetProcAddress(library, name)));
}

// Loaded once and kept, like every system library the program uses.
const WindowsRuntime &windowsRuntime() {
  static const WindowsRuntime runtime = [] {
    WindowsRuntime found;
    if (HMODULE combase = LoadLibraryExW(L"combase.dll", nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32)) {
      found.createString = find<WindowsRuntime::CreateString>(combase, "WindowsCreateString");
      found.deleteString = find<WindowsRuntime::DeleteString>(combase, "WindowsDeleteString");
      found.getActivationFactory =
          find<WindowsRuntime::GetActivationFactory>(combase, "RoGetActivationFactory");
    }
    return found;
  }();
  return runtime;
}

// An HSTRING the caller owns for as long as this lives.
class HStringOf {
public:
  explicit HStringOf(std::wstring_view text) {
    if (windowsRuntime().createString(text.data(), static_cast<UINT32>(text.size()), &string_) < 0)
      string_ = nullptr; // the empty string, which is also the null HSTRING
  }
  ~HStringOf() {
    if (string_)
      windowsRuntime().deleteString(string_);
  }
  HStringOf(const HStringOf &) = delete;
  HStringOf &operator=(const HStringOf &) = delete;
  smtc::HString get() const { return string_; }

private:
  smtc::HString string_ = nullptr;
};

// The message a pressed button is posted as; wParam is the button.
constexpr UINT buttonMessage = WM_APP + 1;

// Hears ButtonPressed on whatever thread the system raises it and posts the
// button to the receiver window, whose thread acts on it. It touches nothing
// else, so it is agile: any thread may call it directly.
class ButtonPressedHandler final : public smtc::ButtonPressedHandler {
public:
  explicit ButtonPressedHandler(HWND receiver) : receiver_(receiver) {}

  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID id, void **object) override {
    if (!object)
      return E_POINTER;
    if (IsEqualIID(id, IID_IUnknown) || IsEqualIID(id, smtc::buttonPressedHandlerId) ||
        IsEqualIID(id, smtc::agileObjectId)) {
      AddRef();
      *object = static_cast<smtc::ButtonPressedHandler *>(this);
      return S_OK;
    }
    *object = nullptr;
    return E_NOINTERFACE;
  }
  ULONG STDMETHODCALLTYPE AddRef() override { return InterlockedIncrement(&references_); }
  ULONG STDMETHODCALLTYPE Release() override {
    const LONG left = InterlockedDecrement(&references_);
    if (left == 0)
      delete this;
    return static_cast<ULONG>(left);
  }

  HRESULT STDMETHODCALLTYPE Invoke(smtc::Controls *, smtc::ButtonPressedArgs *args) override {
    smtc::Button button;
    if (!args || args->get_Button(&button) < 0)
      return S_OK;
    // Once the receiver is gone this fails, and the press goes nowhere.
    PostMessageW(receiver_, buttonMessage, static_cast<WPARAM>(button), 0);
    return S_OK;
  }

private:
  ~ButtonPressedHandler() = default;

  HWND receiver_;
  LONG references_ = 1;
};

const wchar_t receiverClass[] = L"tovmere-media-controls";

smtc::PlaybackStatus systemStatus(PlaybackStatus status) {
  switch (status) {
  case PlaybackStatus::Playing:
    return smtc::playing;
  case PlaybackStatus::Paused:
    return smtc::paused;
  case PlaybackStatus::Stopped:
    break;
  }
  return smtc::stopped;
}

} // namespace

std::unique_ptr<MediaControls> MediaControls::open(HWND window, Listener &listener) {
  const WindowsRuntime &runtime = windowsRuntime();
  if (!runtime) {
    diagnose("not available: the system has no Windows Runtime");
    return nullptr;
  }
  ComRef<smtc::ControlsInterop> interop;
  HRESULT status;
  {
    HStringOf className(L"Windows.Media.SystemMediaTransportControls");
    status = runtime.getActivationFactory(className.get(), smtc::interopId,
                                          reinterpret_cast<void **>(interop.put()));
  }
  if (status < 0 || !interop) {
    diagnose("not available: no activation factory for Windows.Media."
             "SystemMediaTransportControls (" +
             statusText(status) + ")");
    return nullptr;
  }
  ComRef<smtc::Controls> controls;
  status =
      interop->GetForWindow(window, smtc::controlsId, reinterpret_cast<void **>(controls.put()));
  if (status < 0 || !controls) {
    diagnose("not available for the window (" + statusText(status) + ")");
    return nullptr;
  }
  ComRef<smtc::DisplayUpdater> updater;
  status = controls->get_DisplayUpdater(updater.put());
  if (status < 0 || !updater) {
    diagnose("no display updater (" + statusText(status) + ")");
    return nullptr;
  }

  std::unique_ptr<MediaControls> opened(
      new MediaControls(listener, std::move(controls), std::move(updater)));
  if (!opened->listen())
    return nullptr;
  return opened;
}

MediaControls::MediaControls(Listener &listener, ComRef<smtc::Controls> controls,
                             ComRef<smtc::DisplayUpdater> updater)
    : listener_(listener), controls_(std::move(controls)), updater_(std::move(updater)) {
  // The page's transport has Play, Pause and Stop; Next and Previous change
  // the mix once a page is shown.
  controls_->put_IsEnabled(1);
  controls_->put_IsPlayEnabled(1);
  controls_->put_IsPauseEnabled(1);
  controls_->put_IsStopEnabled(1);
  controls_->put_IsNextEnabled(0);
  controls_->put_IsPreviousEnabled(0);
  updater_->put_Type(smtc::music);
}

bool MediaControls::listen() {
  const HINSTANCE instance = GetModuleHandleW(nullptr);
  WNDCLASSW windowClass{};
  windowClass.lpfnWndProc = receive;
  windowClass.hInstance = instance;
  windowClass.lpszClassName = receiverClass;
  RegisterClassW(&windowClass); // fails harmlessly when registered already
  receiver_ = CreateWindowExW(0, receiverClass, L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, instance,
                              nullptr);
  if (!receiver_) {
    diagnose("no window to receive pressed buttons (" +
             statusText(HRESULT_FROM_WIN32(GetLastError())) + ")");
    return false;
  }
  SetWindowLongPtrW(receiver_, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));

  ComRef<smtc::ButtonPressedHandler> handler =
      ComRef<smtc::ButtonPressedHandler>::adopt(new ButtonPressedHandler(receiver_));
  const HRESULT status = controls_->add_ButtonPressed(handler.get(), &buttonPressed_);
  if (status < 0) {
    diagnose("pressed buttons cannot be heard (" + statusText(status) + ")");
    return false;
  }
  listening_ = true;
  return true;
}

MediaControls::~MediaControls() {
  if (listening_)
    controls_->remove_ButtonPressed(buttonPressed_);
  if (receiver_)
    DestroyWindow(receiver_);
}

void MediaControls::show(PlaybackStatus status, const std::string &mixName) {
  setStatus(systemStatus(status));
  if (titleShown_ && mixName == title_)
    return;
  ComRef<smtc::MusicProperties> music;
  if (updater_->get_MusicProperties(music.put()) < 0 || !music)
    return;
  HStringOf title(toUtf16(mixName));
  music->put_Title(title.get());
  updater_->Update();
  title_ = mixName;
  titleShown_ = true;
}

void MediaControls::offerSteps(bool offered) {
  if (offered == stepsOffered_)
    return;
  stepsOffered_ = offered;
  controls_->put_IsNextEnabled(offered);
  controls_->put_IsPreviousEnabled(offered);
}

void MediaControls::close() { setStatus(smtc::closed); }

void MediaControls::setStatus(smtc::PlaybackStatus status) {
  if (status == status_)
    return;
  status_ = status;
  controls_->put_PlaybackStatus(status);
}

LRESULT CALLBACK MediaControls::receive(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message != buttonMessage)
    return DefWindowProcW(window, message, wParam, lParam);
  auto *controls = reinterpret_cast<MediaControls *>(GetWindowLongPtrW(window, GWLP_USERDATA));
  if (!controls)
    return 0;
  switch (static_cast<smtc::Button>(wParam)) {
  case smtc::play:
    controls->listener_.mediaButtonPressed(MediaCommand::Play);
    break;
  case smtc::pause:
    controls->listener_.mediaButtonPressed(MediaCommand::Pause);
    break;
  case smtc::stop:
    controls->listener_.mediaButtonPressed(MediaCommand::Stop);
    break;
  case smtc::next:
    controls->listener_.mediaButtonPressed(MediaCommand::Next);
    break;
  case smtc::previous:
    controls->listener_.mediaButtonPressed(MediaCommand::Previous);
    break;
  default: // not enabled: nothing for the page to do
    break;
  }
  return 0;
}

} // namespace tovmere
