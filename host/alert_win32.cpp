#include "alert.h"
#include "utf16.h"

#include <windows.h>

namespace tovmere {

void alert(const std::string &text) {
  // No owner window: the box stands on its own, with an OK button and the
  // information icon (0x40). Which button closed it does not matter.
  MessageBoxW(nullptr, toUtf16(text).c_str(), L"tovmere", MB_OK | MB_ICONINFORMATION);
}

} // namespace tovmere
