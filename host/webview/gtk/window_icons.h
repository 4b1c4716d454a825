#pragma once

#include <array>
#include <string_view>

namespace tovmere {

// The program's icon as PNG files, one per size in pixels, generated from
// host/resources at build time.
std::string_view windowIcon16Png();
std::string_view windowIcon32Png();
std::string_view windowIcon48Png();
std::string_view windowIcon64Png();
std::string_view windowIcon256Png();

// Every size, smallest first.
std::array<std::string_view, 5> windowIconPngs();

} // namespace tovmere
