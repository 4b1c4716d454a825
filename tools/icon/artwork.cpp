#include "artwork.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace tovmere::icon {
namespace {

// The picture in unit coordinates: (0, 0) is the top left corner of the image,
// (1, 1) the bottom right, y grows downwards.
constexpr double cornerRadius = 0.22;
constexpr double strokeWidth = 0.085;
constexpr double waveStart = 0.11; // on the midline, heading up
constexpr double waveEnd = 0.88;   // on the midline, heading down
constexpr double waveMidline = 0.56;
constexpr double waveAmplitude = 0.18;
constexpr double wavePeriod = (waveEnd - waveStart) / 1.5; // one and a half periods

struct Colour {
  int red, green, blue;
};
constexpr Colour tileColour{0x08, 0x17, 0x13};
constexpr Colour accentColour{0xcb, 0xff, 0x92};

// Each pixel that an edge crosses is sampled on a grid of this many points a
// side; its coverage is the share of samples inside the shape.
constexpr int samplesPerSide = 16;

struct Point {
  double x, y;
};

// The wave's centre line as a fine polyline whose x grows along it; distances
// to it are exact to far below a pixel at every size.
class Wave {
public:
  Wave() {
    constexpr int segments = 1024;
    points_.reserve(segments + 1);
    for (int i = 0; i <= segments; ++i) {
      const double x = waveStart + (waveEnd - waveStart) * i / segments;
      const double phase = 2 * std::numbers::pi * (x - waveStart) / wavePeriod;
      points_.push_back({x, waveMidline - waveAmplitude * std::sin(phase)});
    }
  }

  // Distance from p to the centre line, or `limit` when it is at least that far.
  double distance(Point p, double limit) const {
    // Only segments that reach into [p.x - limit, p.x + limit] can be closer.
    auto first = std::lower_bound(points_.begin(), points_.end(), p.x - limit,
                                  [](Point q, double x) { return q.x < x; });
    if (first != points_.begin())
      --first;
    double best = limit * limit;
    for (auto it = first; it + 1 != points_.end() && it->x <= p.x + limit; ++it)
      best = std::min(best, squaredDistanceToSegment(p, it[0], it[1]));
    return std::sqrt(best);
  }

private:
  static double squaredDistanceToSegment(Point p, Point a, Point b) {
    const double abx = b.x - a.x, aby = b.y - a.y;
    const double t =
        std::clamp(((p.x - a.x) * abx + (p.y - a.y) * aby) / (abx * abx + aby * aby), 0.0, 1.0);
    const double dx = p.x - (a.x + t * abx), dy = p.y - (a.y + t * aby);
    return dx * dx + dy * dy;
  }

  std::vector<Point> points_;
};

// Whether a pixel of side `pixel` centred at c lies wholly inside or wholly
// outside a shape whose border is `distanceToBorder` away from c.
bool clearOfBorder(double distanceToBorder, double pixel) {
  return std::abs(distanceToBorder) > pixel * 0.75; // half the diagonal, with room
}

// The signed distance from c to the tile's outline, positive inside: the
// distance function of a rounded square, exact, so a pixel whose centre is
// far enough from the outline lies wholly on one side of it.
double tileBorderDistance(Point c) {
  const double qx = std::abs(c.x - 0.5) - (0.5 - cornerRadius);
  const double qy = std::abs(c.y - 0.5) - (0.5 - cornerRadius);
  const double outside = std::hypot(std::max(qx, 0.0), std::max(qy, 0.0));
  const double inside = std::min(std::max(qx, qy), 0.0);
  return cornerRadius - (outside + inside);
}

std::uint8_t mix(int accentShare, int tileShare, int total, int accent, int tile) {
  return static_cast<std::uint8_t>((accentShare * accent + tileShare * tile + total / 2) / total);
}

} // namespace

Image renderIcon(int size) {
  static const Wave wave;
  const double pixel = 1.0 / size;
  const double halfStroke = strokeWidth / 2;
  const double reach = halfStroke + pixel; // past this the stroke covers nothing of a pixel

  Image image{size, std::vector<std::uint8_t>(static_cast<std::size_t>(size) * size * 4)};
  for (int row = 0; row < size; ++row) {
    for (int column = 0; column < size; ++column) {
      const Point centre{(column + 0.5) * pixel, (row + 0.5) * pixel};
      const double tileDistance = tileBorderDistance(centre);
      const double strokeDistance = halfStroke - wave.distance(centre, reach);

      int inTile = 0, inStroke = 0, total = 0;
      if (clearOfBorder(tileDistance, pixel) && clearOfBorder(strokeDistance, pixel)) {
        total = 1;
        inTile = tileDistance > 0;
        inStroke = inTile && strokeDistance > 0;
      } else {
        total = samplesPerSide * samplesPerSide;
        for (int sy = 0; sy < samplesPerSide; ++sy) {
          for (int sx = 0; sx < samplesPerSide; ++sx) {
            const Point p{(column + (sx + 0.5) / samplesPerSide) * pixel,
                          (row + (sy + 0.5) / samplesPerSide) * pixel};
            if (tileBorderDistance(p) < 0)
              continue;
            ++inTile;
            if (wave.distance(p, reach) <= halfStroke)
              ++inStroke;
          }
        }
      }

      std::uint8_t *out = &image.rgba[(static_cast<std::size_t>(row) * size + column) * 4];
      if (inTile == 0) { // fully transparent, and black like every empty pixel
        out[0] = out[1] = out[2] = out[3] = 0;
        continue;
      }
      // The colour is the average over the covered samples; the share of the
      // pixel they make up becomes its alpha.
      const int inPlainTile = inTile - inStroke;
      out[0] = mix(inStroke, inPlainTile, inTile, accentColour.red, tileColour.red);
      out[1] = mix(inStroke, inPlainTile, inTile, accentColour.green, tileColour.green);
      out[2] = mix(inStroke, inPlainTile, inTile, accentColour.blue, tileColour.blue);
      out[3] = static_cast<std::uint8_t>((inTile * 255 + total / 2) / total);
    }
  }
  return image;
}

} // namespace tovmere::icon
