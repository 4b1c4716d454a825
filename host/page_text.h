#pragma once

#include <string_view>

namespace tovmere {

// The whole page document as UTF-8, joined from page/ at build time.
std::string_view pageText();

} // namespace tovmere
