#include "environment_win32.h"

#include <windows.h>

namespace tovmere {

std::optional<std::wstring> environmentValue(const wchar_t *name) {
  std::wstring value;
  // The size may change between the two calls; ask again until it fits.
  for (;;) {
    SetLastError(ERROR_SUCCESS);
    const DWORD capacity = static_cast<DWORD>(value.size());
    const DWORD length = GetEnvironmentVariableW(name, value.data(), capacity);
    if (length == 0) {
      if (GetLastError() == ERROR_ENVVAR_NOT_FOUND)
        return std::nullopt;
      return std::wstring(); // defined but empty
    }
    if (length < capacity) {
      value.resize(length);
      return value;
    }
    value.resize(length); // room for the value and its terminating null
  }
}

} // namespace tovmere
