#include "status_code.h"

namespace tovmere {

// By hand rather than through printf: the formatted-output code of MinGW's C
// runtime would be a tenth of tovmere.exe.
std::string statusCodeText(std::uint32_t code) {
  constexpr char digits[] = "0123456789ABCDEF";
  std::string text = "0x00000000";
  for (std::size_t place = text.size() - 1; code != 0; --place, code >>= 4)
    text[place] = digits[code & 0xF];
  return text;
}

} // namespace tovmere
