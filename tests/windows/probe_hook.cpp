// A hook library the probe loads into tovmere.exe for what cannot be done
// across processes. The probe hooks the window's thread and sends it WM_NULL
// with a marker; inside the program this hook answers and leaves the answer
// as a window property, which the probe can read from outside:
// - which icons the window class carries (Wine answers no class query about
//   another process's window);
// - a power request the system refuses: the program's import of
//   PowerCreateRequest is pointed at a stand-in that fails, as a system that
//   refuses the request would. The library then stays in the program.
#include "probe_hook.h"

namespace {

int iconKind(HICON icon) {
  if (!icon)
    return probe_hook::iconNone;
  return icon == LoadIconW(nullptr, IDI_APPLICATION) ? probe_hook::iconDefault
                                                     : probe_hook::iconCustom;
}

HANDLE WINAPI refusedPowerCreateRequest(REASON_CONTEXT *) {
  SetLastError(ERROR_ACCESS_DENIED);
  return INVALID_HANDLE_VALUE;
}

// Points the program's imports of the function at the replacement; true when
// it found one.
bool replaceImport(FARPROC function, FARPROC replacement) {
  auto *base = reinterpret_cast<BYTE *>(GetModuleHandleW(nullptr));
  const auto *dos = reinterpret_cast<const IMAGE_DOS_HEADER *>(base);
  const auto *nt = reinterpret_cast<const IMAGE_NT_HEADERS *>(base + dos->e_lfanew);
  const IMAGE_DATA_DIRECTORY &imports =
      nt->OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_IMPORT];
  bool replaced = false;
  for (auto *library =
           reinterpret_cast<const IMAGE_IMPORT_DESCRIPTOR *>(base + imports.VirtualAddress);
       imports.VirtualAddress && library->Name; ++library) {
    for (auto *slot = reinterpret_cast<IMAGE_THUNK_DATA *>(base + library->FirstThunk);
         slot->u1.Function; ++slot) {
      if (slot->u1.Function != reinterpret_cast<ULONG_PTR>(function))
        continue;
      DWORD protection = 0;
      VirtualProtect(&slot->u1.Function, sizeof slot->u1.Function, PAGE_READWRITE, &protection);
      slot->u1.Function = reinterpret_cast<ULONG_PTR>(replacement);
      VirtualProtect(&slot->u1.Function, sizeof slot->u1.Function, protection, &protection);
      replaced = true;
    }
  }
  return replaced;
}

bool refusePowerRequests() {
  // The replacement lives here: this library must stay once the hook goes.
  HMODULE self = nullptr;
  GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_PIN,
                     reinterpret_cast<const wchar_t *>(&refusedPowerCreateRequest), &self);
  const FARPROC original = GetProcAddress(GetModuleHandleW(L"kernel32.dll"), "PowerCreateRequest");
  return original && replaceImport(original, reinterpret_cast<FARPROC>(&refusedPowerCreateRequest));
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
      call->wParam == probe_hook::refusePowerRequestMarker)
    SetPropW(call->hwnd, probe_hook::refusedProperty,
             reinterpret_cast<HANDLE>(static_cast<UINT_PTR>(refusePowerRequests() ? 1 : 2)));
  return CallNextHookEx(nullptr, code, wParam, lParam);
}
