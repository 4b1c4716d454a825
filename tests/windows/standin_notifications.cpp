// A stand-in for the system's notifications of the session and the display,
// which tovmere.exe registers its window for. Built as wtsapi32.dll, it goes
// into the system folder of a test's Wine prefix in the place of Wine's own
// (whose functions do nothing), where the program loads that library from.
// Once loaded it also points the program's imports of user32's
// RegisterPowerSettingNotification and UnregisterPowerSettingNotification
// at functions here.
//
// Every call is written to the file named by the program's
// TOVMERE_NOTIFICATIONS_LOG, one line a call:
//   WTSRegisterSessionNotification window=0x… flags=F [refused]
//   WTSUnRegisterSessionNotification window=0x… alive=yes|no
//   WTSQuerySessionInformation session=S class=C state=STATE
//   RegisterPowerSettingNotification window=0x… setting=session-display|console-display|other
//     flags=F [refused]
//   UnregisterPowerSettingNotification handle=known|unknown alive=yes|no
// where alive says whether the registered window still exists.
//
// TOVMERE_NOTIFICATIONS_REFUSE names, separated by spaces, what the stand-in
// refuses to register: "session" (with RPC_S_INVALID_BINDING, as the
// system does until its session service has started at sign-in: the first
// TOVMERE_NOTIFICATIONS_REFUSALS times, or every time when that is unset),
// "session-denied" (with ERROR_ACCESS_DENIED, every time), "display" (with
// ERROR_ACCESS_DENIED). As the system does for both display settings
// (GUID_CONSOLE_DISPLAY_STATE and the session's own
// GUID_SESSION_DISPLAY_STATUS), a display registration is answered at once
// with the display's state, sent to the window before the call returns: 1
// (on), or the value of TOVMERE_NOTIFICATIONS_DISPLAY.
//
// WTSQuerySessionInformationW answers WTSSessionInfoEx (25) for the current
// session with a WTSINFOEXW of level 1 whose connection state and lock flags
// come from the word in the file TOVMERE_NOTIFICATIONS_SESSION names, read at
// each call: "unlocked" (WTSActive, WTS_SESSIONSTATE_UNLOCK; also when there
// is no file), "locked" (WTSActive, WTS_SESSIONSTATE_LOCK), "disconnected"
// (WTSDisconnected, unlocked), "disconnected-locked", or "unknown" (WTSActive,
// WTS_SESSIONSTATE_UNKNOWN). Other classes fail with ERROR_NOT_SUPPORTED.
//
// Sources: the references of WTSRegisterSessionNotification (RPC_S_INVALID_BINDING
// before the Remote Desktop Services' dependent services have started, until
// Global\TermSrvReadyEvent is set), WTSQuerySessionInformationW and
// WTSINFOEX_LEVEL1 (SessionFlags: LOCK 0, UNLOCK 1, UNKNOWN 0xFFFFFFFF), and
// the Power Setting GUIDs page (both display settings, a DWORD 0 off, 1 on,
// 2 dimmed; the current value is sent on registration).
#include "display_state.h"
#include "import_patch.h"
#include "standin_log.h"

#include <cstdlib>

namespace {

standin::Log calls("TOVMERE_NOTIFICATIONS_LOG");

bool refuses(const char *what) {
  return (" " + standin::setting("TOVMERE_NOTIFICATIONS_REFUSE") + " ")
             .find(" " + std::string(what) + " ") != std::string::npos;
}

int sessionRegistrations = 0;

// The session service refuses while it has not started: the first so many times.
bool sessionServiceDown() {
  if (!refuses("session"))
    return false;
  const std::string refusals = standin::setting("TOVMERE_NOTIFICATIONS_REFUSALS");
  return refusals.empty() || sessionRegistrations <= std::atoi(refusals.c_str());
}

std::string sessionWord() {
  std::string word;
  if (FILE *file = std::fopen(standin::setting("TOVMERE_NOTIFICATIONS_SESSION").c_str(), "rb")) {
    char text[64] = {};
    word.assign(text, std::fread(text, 1, sizeof text - 1, file));
    std::fclose(file);
  }
  while (!word.empty() && (word.back() == '\n' || word.back() == '\r' || word.back() == ' '))
    word.pop_back();
  return word.empty() ? "unlocked" : word;
}

// WTSINFOEX_LEVEL1_W and WTSINFOEXW (a level, then a union of the levels'
// data), written out from the published layout.
struct SessionInfoLevel1 {
  ULONG sessionId;
  LONG sessionState;
  LONG sessionFlags;
  WCHAR winStationName[33];
  WCHAR userName[21];
  WCHAR domainName[18];
  LARGE_INTEGER logonTime, connectTime, disconnectTime, lastInputTime, currentTime;
  DWORD incomingBytes, outgoingBytes, incomingFrames, outgoingFrames, incomingCompressedBytes,
      outgoingCompressedBytes;
};
struct SessionInfo {
  DWORD level;
  union {
    SessionInfoLevel1 level1;
  } data;
};

unsigned long long handleNumber(const void *handle) {
  return static_cast<unsigned long long>(reinterpret_cast<UINT_PTR>(handle));
}

const char *alive(HWND window) { return IsWindow(window) ? "yes" : "no"; }

HWND displayWindow = nullptr;
int displayRegistration = 0; // the handle given out is its address

HPOWERNOTIFY WINAPI registerPowerSetting(HANDLE recipient, const GUID *setting, DWORD flags) {
  const bool console = setting && IsEqualGUID(*setting, standin::consoleDisplayState);
  const bool session = setting && IsEqualGUID(*setting, standin::sessionDisplayStatus);
  const bool refused = refuses("display");
  calls.print("RegisterPowerSettingNotification window=0x%llx setting=%s flags=%lu%s",
              handleNumber(recipient),
              session   ? "session-display"
              : console ? "console-display"
                        : "other",
              static_cast<unsigned long>(flags), refused ? " refused" : "");
  if (refused) {
    SetLastError(ERROR_ACCESS_DENIED);
    return nullptr;
  }
  displayWindow = static_cast<HWND>(recipient);
  if (console || session) {
    const std::string value = standin::setting("TOVMERE_NOTIFICATIONS_DISPLAY");
    const DWORD state = value.empty() ? 1 : static_cast<DWORD>(std::atoi(value.c_str()));
    standin::sendPowerSetting(displayWindow, *setting, state, true);
  }
  return &displayRegistration;
}

BOOL WINAPI unregisterPowerSetting(HPOWERNOTIFY handle) {
  const bool known = handle == &displayRegistration;
  calls.print("UnregisterPowerSettingNotification handle=%s alive=%s", known ? "known" : "unknown",
              alive(displayWindow));
  return known;
}

} // namespace

extern "C" __declspec(dllexport) BOOL WINAPI
    WTSRegisterSessionNotification(HWND window, DWORD flags) {
  ++sessionRegistrations;
  const bool down = sessionServiceDown();
  const bool denied = refuses("session-denied");
  calls.print("WTSRegisterSessionNotification window=0x%llx flags=%lu%s", handleNumber(window),
              static_cast<unsigned long>(flags), down || denied ? " refused" : "");
  if (down || denied) {
    SetLastError(denied ? ERROR_ACCESS_DENIED : RPC_S_INVALID_BINDING);
    return FALSE;
  }
  return TRUE;
}

extern "C" __declspec(dllexport) BOOL WINAPI
    WTSQuerySessionInformationW(HANDLE server, DWORD session, int infoClass, LPWSTR *buffer,
                                DWORD *bytes) {
  const std::string word = sessionWord();
  calls.print("WTSQuerySessionInformation session=%ld class=%d state=%s",
              static_cast<long>(session), infoClass, word.c_str());
  if (server || session != 0xFFFFFFFF || infoClass != 25 || !buffer || !bytes) {
    SetLastError(ERROR_NOT_SUPPORTED);
    return FALSE;
  }
  auto *info = static_cast<SessionInfo *>(LocalAlloc(LPTR, sizeof(SessionInfo)));
  info->level = 1;
  info->data.level1.sessionId = 1;
  const bool disconnected = word.rfind("disconnected", 0) == 0;
  info->data.level1.sessionState = disconnected ? 4 : 0;
  info->data.level1.sessionFlags = word == "unknown"                                   ? -1
                                   : word == "locked" || word == "disconnected-locked" ? 0
                                                                                       : 1;
  *buffer = reinterpret_cast<LPWSTR>(info);
  *bytes = sizeof *info;
  return TRUE;
}

extern "C" __declspec(dllexport) void WINAPI WTSFreeMemory(void *memory) { LocalFree(memory); }

extern "C" __declspec(dllexport) BOOL WINAPI WTSUnRegisterSessionNotification(HWND window) {
  calls.print("WTSUnRegisterSessionNotification window=0x%llx alive=%s", handleNumber(window),
              alive(window));
  return TRUE;
}

BOOL WINAPI DllMain(HINSTANCE, DWORD reason, void *) {
  if (reason != DLL_PROCESS_ATTACH)
    return TRUE;
  const HMODULE user32 = GetModuleHandleW(L"user32.dll");
  const bool replaced =
      user32 &&
      standin::replaceImport(GetProcAddress(user32, "RegisterPowerSettingNotification"),
                             reinterpret_cast<FARPROC>(&registerPowerSetting)) &&
      standin::replaceImport(GetProcAddress(user32, "UnregisterPowerSettingNotification"),
                             reinterpret_cast<FARPROC>(&unregisterPowerSetting));
  if (!replaced)
    calls.print("the program's display registration could not be replaced");
  return TRUE;
}
