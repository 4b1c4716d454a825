#pragma once

#include <optional>
#include <string>

namespace tovmere {

// The OpenGL renderer GTK's windows get on the default display, as its
// GL_RENDERER string names it ("llvmpipe (LLVM 15.0.6, 256 bits)", "AMD
// Radeon Graphics ..."); nothing when no OpenGL context can be made there.
// GTK must be initialised.
std::optional<std::string> displayGlRenderer();

} // namespace tovmere
