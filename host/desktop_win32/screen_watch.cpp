#include "screen_watch.h"

#include "diagnostic.h"

#include <cstring>

namespace tovmere {
namespace {

// GUID_SESSION_DISPLAY_STATUS: the display of the caller's own session,
// local or remote, whose value is a DWORD (screen_changes.h).
constexpr GUID sessionDisplayStatus = {
    0x2B84C20E, 0xAD23, 0x4DDF, {0x93, 0xDB, 0x05, 0xFF, 0xBD, 0x7E, 0xFC, 0xA5}};

constexpr DWORD notifyForThisSession = 0;    // NOTIFY_FOR_THIS_SESSION
constexpr DWORD currentSession = 0xFFFFFFFF; // WTS_CURRENT_SESSION
constexpr int sessionInfoEx = 25;            // WTSSessionInfoEx

// Until the session service is up at sign-in the registration fails with
// RPC_S_INVALID_BINDING: tried again this often, for up to five minutes.
constexpr UINT sessionRetryInterval = 2000;
constexpr int sessionTriesAtMost = 150;

// The start of WTSINFOEXW at level 1, as far as read here: the level, then,
// aligned for the LARGE_INTEGER members further on, WTSINFOEX_LEVEL1_W's
// session id, connection state and flags.
struct SessionInfo {
  DWORD level;
  alignas(8) ULONG sessionId;
  LONG connectState;
  LONG flags;
};

// The session functions of wtsapi32, loaded once from the system's own
// folder and kept, like every system library the program loads itself:
// never from beside the program, where anyone may have put a library.
struct SessionFunctions {
  using Register = BOOL(WINAPI *)(HWND, DWORD);
  using Unregister = BOOL(WINAPI *)(HWND);
  using Query = BOOL(WINAPI *)(HANDLE, DWORD, int, LPWSTR *, DWORD *);
  using Free = void(WINAPI *)(void *);

  Register registerWindow = nullptr;
  Unregister unregisterWindow = nullptr;
  Query query = nullptr;
  Free free = nullptr;
};

template <typename Function> Function function(HMODULE library, const char *name) {
  return reinterpret_cast<Function>(reinterpret_cast<void (*)()>(GetProcAddress(library, name)));
}

const SessionFunctions &sessionFunctions() {
  static const SessionFunctions functions = [] {
    SessionFunctions found;
    if (HMODULE library = LoadLibraryExW(L"wtsapi32.dll", nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32)) {
      found.registerWindow =
          function<SessionFunctions::Register>(library, "WTSRegisterSessionNotification");
      found.unregisterWindow =
          function<SessionFunctions::Unregister>(library, "WTSUnRegisterSessionNotification");
      found.query = function<SessionFunctions::Query>(library, "WTSQuerySessionInformationW");
      found.free = function<SessionFunctions::Free>(library, "WTSFreeMemory");
    }
    return found;
  }();
  return functions;
}

} // namespace

ScreenWatch::~ScreenWatch() { stop(); }

void ScreenWatch::watch(HWND window, WebView &view) {
  stop();
  window_ = window;
  view_ = &view;
  session_ = {};
  display_ = DisplayPower::on;
  sessionTries_ = 0;
  watchSession();
  // The display's state may come while the registration is made.
  displayWatched_ = true;
  displayRegistration_ =
      RegisterPowerSettingNotification(window, &sessionDisplayStatus, DEVICE_NOTIFY_WINDOW_HANDLE);
  if (!displayRegistration_) {
    displayWatched_ = false;
    diagnoseSystemError("the view draws on while the display is off");
  }
}

// The timer's id is this watch's address: no other timer of the window has it.
void ScreenWatch::watchSession() {
  const SessionFunctions &sessions = sessionFunctions();
  ++sessionTries_;
  sessionWatched_ = sessions.registerWindow && sessions.unregisterWindow &&
                    sessions.registerWindow(window_, notifyForThisSession);
  if (sessionWatched_) {
    readSession();
  } else if (GetLastError() == RPC_S_INVALID_BINDING && sessionTries_ < sessionTriesAtMost) {
    SetTimer(window_, reinterpret_cast<UINT_PTR>(this), sessionRetryInterval, nullptr);
    return;
  } else {
    diagnoseSystemError("the view draws on while the session is locked");
  }
  KillTimer(window_, reinterpret_cast<UINT_PTR>(this));
}

// Where the system will not say, the session stays as it was.
void ScreenWatch::readSession() {
  const SessionFunctions &sessions = sessionFunctions();
  LPWSTR buffer = nullptr;
  DWORD size = 0;
  if (!sessions.query || !sessions.free ||
      !sessions.query(nullptr, currentSession, sessionInfoEx, &buffer, &size) || !buffer)
    return;
  SessionInfo info{};
  if (size >= sizeof info) {
    std::memcpy(&info, buffer, sizeof info);
    if (info.level == 1) {
      session_ = sessionFromInfo(session_, info.connectState, info.flags);
      tell();
    }
  }
  sessions.free(buffer);
}

void ScreenWatch::stop() {
  if (window_)
    KillTimer(window_, reinterpret_cast<UINT_PTR>(this));
  if (sessionWatched_)
    sessionFunctions().unregisterWindow(window_);
  if (displayRegistration_)
    UnregisterPowerSettingNotification(displayRegistration_);
  sessionWatched_ = false;
  displayWatched_ = false;
  displayRegistration_ = nullptr;
  view_ = nullptr;
  window_ = nullptr;
}

void ScreenWatch::windowMessage(UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_TIMER && wParam == reinterpret_cast<UINT_PTR>(this) && window_) {
    watchSession();
  } else if (message == WM_WTSSESSION_CHANGE && sessionWatched_) {
    session_ = afterSessionChange(session_, wParam);
    if (isConnect(wParam))
      readSession();
    tell();
  } else if (message == WM_POWERBROADCAST && wParam == PBT_POWERSETTINGCHANGE && displayWatched_ &&
             lParam) {
    const auto *setting = reinterpret_cast<const POWERBROADCAST_SETTING *>(lParam);
    if (!IsEqualGUID(setting->PowerSetting, sessionDisplayStatus) ||
        setting->DataLength < sizeof(DWORD))
      return;
    DWORD state = 0;
    std::memcpy(&state, setting->Data, sizeof state);
    display_ = afterDisplayState(display_, state);
    tell();
  }
}

void ScreenWatch::tell() {
  if (view_)
    view_->setScreenState(screenOf(session_, display_));
}

} // namespace tovmere
