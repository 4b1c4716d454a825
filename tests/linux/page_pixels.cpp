#include "page_pixels.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <set>

namespace tovmere::test {
namespace {

int channel(std::uint32_t pixel, int shift) { return static_cast<int>((pixel >> shift) & 0xFF); }

using Patch = std::vector<std::pair<int, int>>;

} // namespace

bool closeTo(std::uint32_t pixel, std::uint32_t colour, int tolerance) {
  int distance = 0;
  for (int shift : {16, 8, 0})
    distance += std::abs(channel(pixel, shift) - channel(colour, shift));
  return distance <= tolerance;
}

namespace {

// The connected (8-neighbour) patches of the colour within the area.
std::vector<Patch> patches(const Image &image, Rect area, std::uint32_t colour, int tolerance) {
  const int left = std::max(area.x, 0), top = std::max(area.y, 0);
  const int right = std::min(area.x + area.width, image.width);
  const int bottom = std::min(area.y + area.height, image.height);
  const auto matches = [&](int x, int y) {
    return x >= left && y >= top && x < right && y < bottom &&
           closeTo(image.at(x, y), colour, tolerance);
  };
  std::vector<bool> seen(static_cast<size_t>(image.width) * image.height, false);
  const auto visit = [&](int x, int y) {
    const size_t index = static_cast<size_t>(y) * image.width + x;
    const bool first = !seen[index];
    seen[index] = true;
    return first;
  };
  std::vector<Patch> found;
  for (int y0 = top; y0 < bottom; ++y0)
    for (int x0 = left; x0 < right; ++x0) {
      if (!matches(x0, y0) || !visit(x0, y0))
        continue;
      Patch patch, stack{{x0, y0}};
      while (!stack.empty()) {
        const auto [x, y] = stack.back();
        stack.pop_back();
        patch.push_back({x, y});
        for (int dy = -1; dy <= 1; ++dy)
          for (int dx = -1; dx <= 1; ++dx)
            if (matches(x + dx, y + dy) && visit(x + dx, y + dy))
              stack.push_back({x + dx, y + dy});
      }
      found.push_back(std::move(patch));
    }
  return found;
}

} // namespace

std::optional<Rect> solidBlock(const Image &image, std::uint32_t colour, int tolerance,
                               int minWidth, int minHeight) {
  // A patch whose bounding box is large enough and mostly filled: a button's
  // label leaves holes, a slider's filled track is too thin.
  std::optional<Rect> best;
  for (const auto &patch : patches(image, {0, 0, image.width, image.height}, colour, tolerance)) {
    int left = image.width, top = image.height, right = 0, bottom = 0;
    for (const auto &[x, y] : patch) {
      left = std::min(left, x), right = std::max(right, x + 1);
      top = std::min(top, y), bottom = std::max(bottom, y + 1);
    }
    const Rect box{left, top, right - left, bottom - top};
    const bool filled =
        2 * static_cast<long>(patch.size()) >= static_cast<long>(box.width) * box.height;
    if (box.width >= minWidth && box.height >= minHeight && filled &&
        (!best || box.width * box.height > best->width * best->height))
      best = box;
  }
  return best;
}

std::vector<Stroke> strokes(const Image &image, Rect area, std::uint32_t colour, int tolerance,
                            int minArea, int maxArea) {
  std::vector<Stroke> found;
  for (const auto &patch : patches(image, area, colour, tolerance)) {
    const int n = static_cast<int>(patch.size());
    if (n < minArea || n > maxArea)
      continue;
    double mx = 0, my = 0;
    for (const auto &[x, y] : patch)
      mx += x, my += y;
    mx /= n, my /= n;
    double sxx = 0, syy = 0, sxy = 0;
    for (const auto &[x, y] : patch) {
      sxx += (x - mx) * (x - mx);
      syy += (y - my) * (y - my);
      sxy += (x - mx) * (y - my);
    }
    // Eigenvalues of the covariance: a stroke has one much larger than the other.
    const double mean = (sxx + syy) / 2;
    const double spread = std::sqrt((sxx - syy) * (sxx - syy) / 4 + sxy * sxy);
    const double major = mean + spread, minor = mean - spread;
    if (major < 4 * std::max(minor, 1e-9))
      continue;
    const double angle = 0.5 * std::atan2(2 * sxy, sxx - syy);
    found.push_back({mx, my, std::cos(angle), std::sin(angle), n});
  }
  std::sort(found.begin(), found.end(), [](const Stroke &a, const Stroke &b) { return a.x < b.x; });
  return found;
}

Spread lavenderPixels(const Image &image) {
  Spread spread;
  std::set<int> columns;
  for (int y = 0; y < image.height; ++y)
    for (int x = 0; x < image.width; ++x) {
      const std::uint32_t pixel = image.at(x, y);
      const int r = channel(pixel, 16), g = channel(pixel, 8), b = channel(pixel, 0);
      if (b > g + 12 && r + g + b > 200) {
        ++spread.count;
        columns.insert(x);
      }
    }
  spread.columns = static_cast<int>(columns.size());
  return spread;
}

int differingPixels(const Image &before, const Image &after, const Rect &area) {
  if (before.width != after.width || before.height != after.height)
    return -1;
  int count = 0;
  for (int y = std::max(area.y, 0); y < area.y + area.height && y < before.height; ++y)
    for (int x = std::max(area.x, 0); x < area.x + area.width && x < before.width; ++x)
      count += before.at(x, y) != after.at(x, y);
  return count;
}

std::optional<Rect> changedBand(const Image &before, const Image &after, int perRow) {
  if (before.width != after.width || before.height != after.height)
    return std::nullopt;
  int top = before.height, bottom = 0;
  for (int y = 0; y < before.height; ++y) {
    int count = 0;
    for (int x = 0; x < before.width; ++x)
      count += before.at(x, y) != after.at(x, y);
    if (count >= perRow)
      top = std::min(top, y), bottom = y + 1;
  }
  if (bottom == 0)
    return std::nullopt;
  return Rect{0, top, before.width, bottom - top};
}

int litMeterPixels(const Image &image) {
  constexpr std::uint32_t accent = 0xcbff92;
  const std::optional<Rect> button = solidBlock(image, accent, 24, 80, 25);
  if (!button)
    return 0;
  int count = 0;
  for (int y = button->y + button->height; y < button->y + button->height + 100 && y < image.height;
       ++y)
    for (int x = button->x; x < button->x + 260 && x < image.width; ++x)
      count += closeTo(image.at(x, y), accent, 60);
  return count;
}

} // namespace tovmere::test
