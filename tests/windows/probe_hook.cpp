// A hook library the probe loads into tovmere.exe for what cannot be done
// across processes. The probe hooks the window's thread and sends it WM_NULL
// with a marker; inside the program this hook answers and leaves the answer
// as a window property, which the probe can read from outside:
// - which icons the window class carries (Wine answers no class query about
//   another process's window);
// - a stand-in for the power requests (Wine 8's PowerCreateRequest is a stub
//   that fails): the program's imports of PowerCreateRequest,
//   PowerSetRequest, PowerClearRequest and CloseHandle are pointed at
//   functions here that write each call to the file named by the program's
//   TOVMERE_POWER_LOG, one line a call:
//     PowerCreateRequest version=V flags=F reason=TEXT [refused]
//     PowerSetRequest request|other type=T
//     PowerClearRequest request|other type=T
//     CloseHandle request          (only for the request's handle)
//   and make a request as an event handle, or refuse it (ERROR_ACCESS_DENIED);
// - the console display's state, which the system sends the window with a
//   pointer that no message across processes can carry.
//   The library then stays in the program.
#include "probe_hook.h"
#include "display_state.h"
#include "import_patch.h"
#include "standin_log.h"

#include <cstdarg>

namespace {

int iconKind(HICON icon) {
  if (!icon)
    return probe_hook::iconNone;
  return icon == LoadIconW(nullptr, IDI_APPLICATION) ? probe_hook::iconDefault
                                                     : probe_hook::iconCustom;
}

bool refusingPowerRequests = false;
HANDLE powerRequest = nullptr;

standin::Log powerLog("TOVMERE_POWER_LOG");

void recordPowerCall(const char *format, ...) {
  va_list arguments;
  va_start(arguments, format);
  powerLog.line(format, arguments);
  va_end(arguments);
}

const char *requestName(HANDLE request) {
  return request && request == powerRequest ? "request" : "other";
}

HANDLE WINAPI standInPowerCreateRequest(REASON_CONTEXT *context) {
  const bool simple = context && (context->Flags & POWER_REQUEST_CONTEXT_SIMPLE_STRING);
  recordPowerCall("PowerCreateRequest version=%lu flags=0x%lx reason=%s%s",
                  context ? context->Version : 0ul, context ? context->Flags : 0ul,
                  simple ? standin::utf8(context->Reason.SimpleReasonString).c_str() : "(none)",
                  refusingPowerRequests ? " refused" : "");
  if (refusingPowerRequests) {
    SetLastError(ERROR_ACCESS_DENIED);
    return INVALID_HANDLE_VALUE;
  }
  powerRequest = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  return powerRequest;
}

BOOL WINAPI standInPowerSetRequest(HANDLE request, POWER_REQUEST_TYPE type) {
  recordPowerCall("PowerSetRequest %s type=%d", requestName(request), static_cast<int>(type));
  return TRUE;
}

BOOL WINAPI standInPowerClearRequest(HANDLE request, POWER_REQUEST_TYPE type) {
  recordPowerCall("PowerClearRequest %s type=%d", requestName(request), static_cast<int>(type));
  return TRUE;
}

BOOL WINAPI standInCloseHandle(HANDLE handle) {
  if (handle && handle == powerRequest) {
    recordPowerCall("CloseHandle request");
    powerRequest = nullptr;
  }
  return CloseHandle(handle);
}

bool standInForPowerRequests(bool refusing) {
  refusingPowerRequests = refusing;
  // The stand-in lives here: this library must stay once the hook goes.
  HMODULE self = nullptr;
  GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_PIN,
                     reinterpret_cast<const wchar_t *>(&standInPowerCreateRequest), &self);
  const HMODULE system = GetModuleHandleW(L"kernel32.dll");
  const struct {
    const char *name;
    FARPROC replacement;
  } functions[] = {
      {"PowerCreateRequest", reinterpret_cast<FARPROC>(&standInPowerCreateRequest)},
      {"PowerSetRequest", reinterpret_cast<FARPROC>(&standInPowerSetRequest)},
      {"PowerClearRequest", reinterpret_cast<FARPROC>(&standInPowerClearRequest)},
      {"CloseHandle", reinterpret_cast<FARPROC>(&standInCloseHandle)},
  };
  bool replaced = true;
  for (const auto &function : functions) {
    const FARPROC original = GetProcAddress(system, function.name);
    replaced = original && standin::replaceImport(original, function.replacement) && replaced;
  }
  return replaced;
}

} // namespace

extern "C" __declspec(dllexport) LRESULT CALLBACK
    observeWindow(int code, WPARAM wParam, LPARAM lParam) {
  const auto *call = reinterpret_cast<const CWPSTRUCT *>(lParam);
  if (code == HC_ACTION && call && call->message == WM_NULL &&
      call->wParam == probe_hook::askMarker) {
    const int big = iconKind(reinterpret_cast<HICON>(GetClassLongPtrW(call->hwnd, GCLP_HICON)));
    const int small = iconKind(reinterpret_cast<HICON>(GetClassLongPtrW(call->hwnd, GCLP_HICONSM)));
    const UINT_PTR answer = probe_hook::answered | big | (small << 4);
    SetPropW(call->hwnd, probe_hook::answerProperty, reinterpret_cast<HANDLE>(answer));
  }
  if (code == HC_ACTION && call && call->message == WM_NULL &&
      call->wParam == probe_hook::powerStandInMarker) {
    const bool replaced = standInForPowerRequests(call->lParam == probe_hook::powerRefuse);
    SetPropW(call->hwnd, probe_hook::powerStandInProperty,
             reinterpret_cast<HANDLE>(static_cast<UINT_PTR>(replaced ? 1 : 2)));
  }
  if (code == HC_ACTION && call && call->message == WM_NULL &&
      call->wParam == probe_hook::displayStateMarker) {
    standin::sendPowerSetting(
        call->hwnd,
        call->lParam & probe_hook::displayOtherSetting ? standin::sessionUserPresence
        : call->lParam & probe_hook::displayConsole    ? standin::consoleDisplayState
                                                       : standin::sessionDisplayStatus,
        static_cast<DWORD>(call->lParam & 0xFF), !(call->lParam & probe_hook::displayNoData));
    SetPropW(call->hwnd, probe_hook::displayStateProperty, reinterpret_cast<HANDLE>(1));
  }
  return CallNextHookEx(nullptr, code, wParam, lParam);
}
