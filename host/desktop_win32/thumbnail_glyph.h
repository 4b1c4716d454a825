#pragma once

#include <cstdint>
#include <vector>

namespace tovmere {

// The glyphs of the taskbar thumbnail's transport buttons.
enum class Glyph { Play, Pause, Stop, Previous, Next };

// A glyph at size × size pixels, for a square icon: how much of each pixel
// it covers (0 to 255), row by row from the top. The shapes sit on whole
// pixels where their edges are straight, so they stay sharp at every size;
// only the triangles' slanted edges are smoothed. Previous is Next turned
// round.
std::vector<std::uint8_t> glyphCoverage(Glyph glyph, int size);

} // namespace tovmere
