#pragma once

#include "status_code.h"
#include "utf16.h"

#include <windows.h>

#include <cstdio>
#include <string>

namespace tovmere {

// One line on the standard error stream; the user never sees it otherwise.
inline void diagnose(const std::string &text) {
  std::fputs(("tovmere: webview: " + text + "\n").c_str(), stderr);
  std::fflush(stderr);
}

inline std::string statusText(HRESULT status) {
  return statusCodeText(static_cast<std::uint32_t>(status));
}

// The status code followed by the system's own words for it, where it has any.
inline std::string failureText(HRESULT status) {
  std::string text = statusText(status);
  wchar_t *message = nullptr;
  const DWORD length = FormatMessageW(
      FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
      nullptr, static_cast<DWORD>(status), 0, reinterpret_cast<wchar_t *>(&message), 0, nullptr);
  if (length > 0 && message) {
    std::wstring words(message, length);
    while (!words.empty() &&
           (words.back() == L'\n' || words.back() == L'\r' || words.back() == L' '))
      words.pop_back();
    if (!words.empty())
      text += " (" + toUtf8(words) + ")";
  }
  if (message)
    LocalFree(message);
  return text;
}

} // namespace tovmere
