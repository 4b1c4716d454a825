#pragma once

#include <cstdint>
#include <vector>

namespace tovmere::icon {

// One square image, rows top to bottom, four bytes a pixel: red, green, blue,
// alpha, not premultiplied.
struct Image {
  int size = 0;
  std::vector<std::uint8_t> rgba;
};

// The sizes the icon set carries, in the order the icon file lists them.
inline constexpr int iconSizes[] = {256, 64, 48, 32, 16};

// The tovmere icon at `size` by `size` pixels: a rounded tile in the page's
// theme colour with one accent-coloured wave across it. Every size is the same
// picture; edges are smoothed by the share of each pixel the shapes cover.
Image renderIcon(int size);

} // namespace tovmere::icon
