#include "diagnostic.h"

#include "status_code.h"

#include <windows.h>

#include <cstdio>
#include <string>

namespace tovmere {

void diagnoseSystemError(const char *what) {
  const auto status = static_cast<std::uint32_t>(HRESULT_FROM_WIN32(GetLastError()));
  for (const char *part : {"tovmere: ", what, ": ", statusCodeText(status).c_str(), "\n"})
    std::fputs(part, stderr);
  std::fflush(stderr);
}

} // namespace tovmere
