#include "diagnostic.h"

#include "status_code.h"

#include <windows.h>

#include <cstdio>
#include <string>

namespace tovmere {

void diagnoseSystemError(const char *what) {
  const std::string status =
      statusCodeText(static_cast<std::uint32_t>(HRESULT_FROM_WIN32(GetLastError())));
  for (const char *part : {"tovmere: ", what, ": ", status.c_str(), "\n"})
    std::fputs(part, stderr);
  std::fflush(stderr);
}

} // namespace tovmere
