#pragma once

#include "x11_probe.h"

#include <cstdint>
#include <optional>
#include <vector>

namespace tovmere::test {

// Readings of a screenshot of the page, made without knowing its exact
// layout: by colour and shape.

bool closeTo(std::uint32_t pixel, std::uint32_t colour, int tolerance);

// The largest solid block of the colour at least minWidth wide and minHeight
// tall (a filled button), as its bounding box.
std::optional<Rect> solidBlock(const Image &image, std::uint32_t colour, int tolerance,
                               int minWidth, int minHeight);

// A small connected patch of the colour that is clearly longer than wide, such
// as a knob's pointer: its centre and the direction of its long axis as a
// unit vector (x right, y down).
struct Stroke {
  double x = 0;
  double y = 0;
  double axisX = 0;
  double axisY = 0;
  int area = 0;
};
std::vector<Stroke> strokes(const Image &image, Rect area, std::uint32_t colour, int tolerance,
                            int minArea, int maxArea);

// Pixels where blue clearly outweighs green: on this dark green page only the
// lavender wave of the canvas is drawn so.
struct Spread {
  int count = 0;
  int columns = 0;
};
Spread lavenderPixels(const Image &image);

// The pixels that differ between two shots of one window within the area;
// -1 when the shots differ in size.
int differingPixels(const Image &before, const Image &after, const Rect &area);
// The band of whole rows, from the first to the last, in which at least
// `perRow` pixels differ between two shots of one window (something drawn
// anew, such as an animation); none when there is no such row or the shots
// differ in size. A pixel here and there that comes out differently when a
// control is repainted does not make a row.
std::optional<Rect> changedBand(const Image &before, const Image &after, int perRow);
// How many pixels of the level meter are lit: the band below the
// accent-coloured transport button (0 when there is no such button).
int litMeterPixels(const Image &image);

} // namespace tovmere::test
