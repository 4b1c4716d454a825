#include "diagnostic.h"

#include "status_code.h"

#include <windows.h>

#include <cstdio>
#include <string>

namespace tovmere {

void diagnoseSystemError(std::string_view what) {
  const auto status = static_cast<std::uint32_t>(HRESULT_FROM_WIN32(GetLastError()));
  const std::string line = "tovmere: " + std::string(what) + ": " + statusCodeText(status) + "\n";
  std::fputs(line.c_str(), stderr);
  std::fflush(stderr);
}

} // namespace tovmere
