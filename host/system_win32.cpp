#include "status_code.h"
#include "system.h"

#include "environment_win32.h"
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
  const std::optional<std::wstring> value = environmentValue(toUtf16(name).c_str());
  if (!value)
    return std::nullopt;
  return toUtf8(*value);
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
