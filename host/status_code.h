#pragma once

#include <cstdint>
#include <string>

namespace tovmere {

// "0x80070002": how a status code (a Windows HRESULT) reads in diagnostic
// lines, eight upper-case hexadecimal digits.
std::string statusCodeText(std::uint32_t code);

} // namespace tovmere
