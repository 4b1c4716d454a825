#pragma once

#include <cstdint>
#include <vector>

namespace tovmere::icon {

struct IcoImage {
  int size = 0;                  // pixels a side, 1 to 256
  std::vector<std::uint8_t> png; // the image as a PNG file
};

// An icon file (.ico) holding the images in the given order, each stored as
// PNG data and described as 32 bits a pixel with one plane.
std::vector<std::uint8_t> encodeIco(const std::vector<IcoImage> &images);

} // namespace tovmere::icon
