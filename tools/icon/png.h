#pragma once

#include "artwork.h"

#include <cstdint>
#include <vector>

namespace tovmere::icon {

// The image as a PNG file: colour type 6 (RGBA), 8 bits, no interlace, and
// no chunks besides IHDR, IDAT and IEND. The same image always gives the same
// bytes. Throws std::runtime_error when compression fails.
std::vector<std::uint8_t> encodePng(const Image &image);

} // namespace tovmere::icon
