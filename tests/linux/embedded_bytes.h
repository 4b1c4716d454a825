#pragma once

#include <string_view>

namespace tovmere {

// Fixture files turned into C++ by tools/embed-bytes.cmake at build time.
std::string_view embeddedEmptyFile();
std::string_view embeddedAllBytes();

} // namespace tovmere
