#pragma once

#include <optional>
#include <string_view>

namespace tovmere {

// How the Linux view draws the page.
//   WebKitChoice: as WebKit decides for itself (accelerated compositing, on
//     this WebKit version, for every page).
//   NoCompositing: WebKit's hardware acceleration policy "never": the page is
//     painted into shared memory and only what changed is painted again.
enum class ViewRendering { WebKitChoice, NoCompositing };

// Whether an OpenGL renderer name (GL_RENDERER) is a rasterizer running on
// the processor, such as Mesa's llvmpipe, rather than a graphics processor.
bool isSoftwareRenderer(std::string_view glRenderer);

// The choice. Compositing redraws the whole window for every animation
// frame; with a graphics processor that work is its own, but a rasterizer on
// the processor pays for it there: the view then costs several times what
// painting only the changed parts does. So compositing goes off when the
// machine renders OpenGL in software, or cannot make an OpenGL context at all
// (no `glRenderer`), and stays WebKit's choice on a graphics processor, where
// WebKit warns that without it pages may draw wrongly or cost more.
// A user who sets WEBKIT_DISABLE_COMPOSITING_MODE or
// WEBKIT_FORCE_COMPOSITING_MODE, to any value, has chosen: WebKit then
// follows the variable and the program leaves the policy alone.
ViewRendering chooseViewRendering(bool userSetCompositingVariable,
                                  const std::optional<std::string_view> &glRenderer);

} // namespace tovmere
