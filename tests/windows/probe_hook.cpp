// A hook library the probe loads into tovmere.exe for one question Wine cannot
// answer across processes: which icons the window class carries. The probe
// hooks the window's thread and sends it WM_NULL with a marker; inside the
// program this hook reads the class icons and leaves the answer as a window
// property, which the probe can read from outside.
#include "probe_hook.h"

namespace {

int iconKind(HICON icon) {
  if (!icon)
    return probe_hook::iconNone;
  return icon == LoadIconW(nullptr, IDI_APPLICATION) ? probe_hook::iconDefault
                                                     : probe_hook::iconCustom;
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
  return CallNextHookEx(nullptr, code, wParam, lParam);
}
