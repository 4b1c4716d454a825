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
//   RegisterPowerSettingNotification window=0x… setting=console-display|other flags=F [refused]
//   UnregisterPowerSettingNotification handle=known|unknown alive=yes|no
// where alive says whether the registered window still exists.
//
// TOVMERE_NOTIFICATIONS_REFUSE names what the stand-in refuses to register:
// "session" (with RPC_S_INVALID_BINDING, as when the system's session service
// has not started), "display" (with ERROR_ACCESS_DENIED), or both. As the
// system does, a display registration is answered at once with the display's
// state, sent to the window before the call returns: 1 (on), or the value of
// TOVMERE_NOTIFICATIONS_DISPLAY.
#include "display_state.h"
#include "import_patch.h"
#include "standin_log.h"

#include <cstdlib>

namespace {

standin::Log calls("TOVMERE_NOTIFICATIONS_LOG");

bool refuses(const char *what) {
  return standin::setting("TOVMERE_NOTIFICATIONS_REFUSE").find(what) != std::string::npos;
}

unsigned long long handleNumber(const void *handle) {
  return static_cast<unsigned long long>(reinterpret_cast<UINT_PTR>(handle));
}

const char *alive(HWND window) { return IsWindow(window) ? "yes" : "no"; }

HWND displayWindow = nullptr;
int displayRegistration = 0; // the handle given out is its address

HPOWERNOTIFY WINAPI registerPowerSetting(HANDLE recipient, const GUID *setting, DWORD flags) {
  const bool console = setting && IsEqualGUID(*setting, standin::consoleDisplayState);
  const bool refused = refuses("display");
  calls.print("RegisterPowerSettingNotification window=0x%llx setting=%s flags=%lu%s",
              handleNumber(recipient), console ? "console-display" : "other",
              static_cast<unsigned long>(flags), refused ? " refused" : "");
  if (refused) {
    SetLastError(ERROR_ACCESS_DENIED);
    return nullptr;
  }
  displayWindow = static_cast<HWND>(recipient);
  if (console) {
    const std::string value = standin::setting("TOVMERE_NOTIFICATIONS_DISPLAY");
    const DWORD state = value.empty() ? 1 : static_cast<DWORD>(std::atoi(value.c_str()));
    standin::sendPowerSetting(displayWindow, standin::consoleDisplayState, state, true);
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
  const bool refused = refuses("session");
  calls.print("WTSRegisterSessionNotification window=0x%llx flags=%lu%s", handleNumber(window),
              static_cast<unsigned long>(flags), refused ? " refused" : "");
  if (refused) {
    SetLastError(RPC_S_INVALID_BINDING);
    return FALSE;
  }
  return TRUE;
}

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
