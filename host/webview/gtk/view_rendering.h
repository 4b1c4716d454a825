#pragma once

#include <optional>
#include <string_view>

namespace tovmere {

// How the Linux view draws the page.
//   WebKitChoice: as WebKit decides for itself (WebKitGTK 2.50: accelerated
//     compositing for every page, through OpenGL).
//   NoCompositing: WebKit's hardware acceleration policy "never": the page is
//     painted into shared memory and only what changed is painted again.
enum class ViewRendering { WebKitChoice, NoCompositing };

// Whether an OpenGL renderer name (GL_RENDERER) is a rasterizer running on
// the processor, such as Mesa's llvmpipe, rather than a graphics processor.
bool isSoftwareRenderer(std::string_view glRenderer);

// The choice. With compositing, WebKit composites the whole window again
// for every animation frame (here the waves at 20 frames a second and the
// level meter); a graphics processor takes that work off the processor, but
// a rasterizer on the processor (llvmpipe) does all of it there. Measured
// on a 2-core machine without a graphics processor (bench/app-cpu.bench.mjs),
// the window then cost 90-150 % of a core against 10-40 % without
// compositing, which is about what Chromium costs for the same page, and
// held 100 MiB more. So compositing goes off when OpenGL renders on the
// processor, or when no OpenGL context can be made at all (`glRenderer`
// empty: WebKit could not composite then either). On a graphics processor
// it stays WebKit's choice: WebKit's documentation warns that without
// acceleration pages may draw wrongly or cost more processor time, and
// there the compositing work leaves the processor.
// A user who sets WEBKIT_DISABLE_COMPOSITING_MODE or
// WEBKIT_FORCE_COMPOSITING_MODE, to any value, has chosen: WebKit follows
// the variable and the program leaves the policy alone.
ViewRendering chooseViewRendering(bool userSetCompositingVariable,
                                  const std::optional<std::string_view> &glRenderer);

} // namespace tovmere
