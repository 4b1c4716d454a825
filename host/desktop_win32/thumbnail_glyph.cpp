#include "thumbnail_glyph.h"

#include <algorithm>
#include <cstddef>

namespace tovmere {

namespace {

int rounded(int numerator, int denominator) {
  return (2 * numerator + denominator) / (2 * denominator);
}

} // namespace

std::vector<std::uint8_t> glyphCoverage(Glyph glyph, int size) {
  std::vector<std::uint8_t> coverage(size > 0 ? static_cast<std::size_t>(size) * size : 0, 0);
  if (size < 8)
    return coverage;
  // The glyph's box: a centred square with a margin of 3/16 of the icon.
  const int margin = rounded(3 * size, 16);
  const int box = size - 2 * margin;
  const auto fill = [&](int left, int top, int right, int bottom) {
    for (int y = top; y < bottom; ++y)
      for (int x = left; x < right; ++x)
        coverage[static_cast<std::size_t>(y) * size + x] = 255;
  };
  // Pointing right, as tall as the box. Each pixel sampled 4 × 4 times:
  // inside when between the two slanted edges.
  const auto triangle = [&](int left, int width) {
    const double height = box, middle = margin + box / 2.0;
    constexpr int samples = 4;
    for (int y = margin; y < margin + box; ++y)
      for (int x = left; x < left + width; ++x) {
        int inside = 0;
        for (int sy = 0; sy < samples; ++sy)
          for (int sx = 0; sx < samples; ++sx) {
            const double px = x + (sx + 0.5) / samples - left;
            const double py = y + (sy + 0.5) / samples;
            const double halfSpan = (height / 2.0) * (1.0 - px / width);
            if (py >= middle - halfSpan && py <= middle + halfSpan)
              ++inside;
          }
        coverage[static_cast<std::size_t>(y) * size + x] =
            static_cast<std::uint8_t>(inside * 255 / (samples * samples));
      }
  };
  switch (glyph) {
  case Glyph::Pause: {
    const int bar = rounded(3 * box, 10);
    fill(margin, margin, margin + bar, margin + box);
    fill(size - margin - bar, margin, size - margin, margin + box);
    break;
  }
  case Glyph::Stop: {
    const int inset = rounded(box, 10);
    fill(margin + inset, margin + inset, size - margin - inset, size - margin - inset);
    break;
  }
  case Glyph::Play: {
    // As wide as nine tenths of its height, centred across.
    const int width = rounded(9 * box, 10);
    triangle(margin + (box - width) / 2, width);
    break;
  }
  case Glyph::Next:
  case Glyph::Previous: {
    // A triangle, then a bar at the box's right edge, a tenth of the box apart.
    const int bar = rounded(box, 5);
    triangle(margin, box - bar - rounded(box, 10));
    fill(size - margin - bar, margin, size - margin, margin + box);
    if (glyph == Glyph::Previous)
      for (auto row = coverage.begin(); row != coverage.end(); row += size)
        std::reverse(row, row + size);
    break;
  }
  }
  return coverage;
}

} // namespace tovmere
