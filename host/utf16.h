#pragma once

// Windows builds only. Text crosses into and out of the Windows interfaces
// here: everything inside tovmere is UTF-8, the W functions take UTF-16.
// The start-up program and the Win32 web view backend both use these (link
// the library target host_utf16).

#include <string>
#include <string_view>

namespace tovmere {

// Invalid UTF-8 becomes U+FFFD rather than failing.
std::wstring toUtf16(std::string_view text);

// Unpaired surrogates become U+FFFD rather than failing.
std::string toUtf8(std::wstring_view text);

} // namespace tovmere
