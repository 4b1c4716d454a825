#pragma once

// What the test libraries loaded into tovmere.exe use to stand in for a
// system function the program imports.

#include <windows.h>

namespace standin {

// Points the program's imports of the function at the replacement; true when
// it found one.
inline bool replaceImport(FARPROC function, FARPROC replacement) {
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

} // namespace standin
