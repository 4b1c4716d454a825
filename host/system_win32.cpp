#include "status_code.h"
#include "system.h"
#include "utf16.h"

#include <windows.h>

#include <cstdio>

namespace tovmere {
namespace {

using GetTempPathFunction = DWORD(WINAPI *)(DWORD, LPWSTR);

// GetTempPath2W (Windows 11, and Windows 10 since 2021) where the system has
// it, else GetTempPathW. Both write at most MAX_PATH + 1 characters.
GetTempPathFunction temporaryFolderFunction() {
  if (const HMODULE kernel = GetModuleHandleW(L"kernel32.dll")) {
    if (const FARPROC function = GetProcAddress(kernel, "GetTempPath2W"))
      return reinterpret_cast<GetTempPathFunction>(reinterpret_cast<void *>(function));
  }
  return &GetTempPathW;
}

} // namespace

void prepareMainThread() {
  const HRESULT status = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
  if (FAILED(status))
    std::fputs(("tovmere: COM could not be initialised (" +
                statusCodeText(static_cast<std::uint32_t>(status)) + ")\n")
                   .c_str(),
               stderr);
}

std::optional<std::string> environmentVariable(const char *name) {
  const std::wstring wideName = toUtf16(name);
  std::wstring value;
  // The size may change between the two calls; ask again until it fits.
  for (;;) {
    SetLastError(ERROR_SUCCESS);
    const DWORD capacity = static_cast<DWORD>(value.size());
    const DWORD length = GetEnvironmentVariableW(wideName.c_str(), value.data(), capacity);
    if (length == 0) {
      if (GetLastError() == ERROR_ENVVAR_NOT_FOUND)
        return std::nullopt;
      return std::string(); // defined but empty
    }
    if (length < capacity) {
      value.resize(length);
      return toUtf8(value);
    }
    value.resize(length); // room for the value and its terminating null
  }
}

std::string systemTemporaryFolder() {
  wchar_t buffer[MAX_PATH + 2] = {};
  const DWORD length = temporaryFolderFunction()(MAX_PATH + 2, buffer);
  // Nothing is reported here: the folder matters only when LocalAppData is unset.
  if (length == 0 || length > MAX_PATH + 1)
    return {};
  return toUtf8(std::wstring_view(buffer, length));
}

} // namespace tovmere
