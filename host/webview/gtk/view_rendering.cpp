#include "view_rendering.h"

#include <algorithm>
#include <cctype>
#include <string>

namespace tovmere {

bool isSoftwareRenderer(std::string_view glRenderer) {
  std::string name(glRenderer);
  std::transform(name.begin(), name.end(), name.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  // Mesa's llvmpipe, softpipe and swrast ("Software Rasterizer"), Vulkan's
  // lavapipe under Zink, Google's SwiftShader, and the Direct3D fallback a
  // Linux system under Windows (WSL) gets without a graphics processor.
  constexpr std::string_view names[] = {
      "llvmpipe",    "softpipe",           "swrast", "software rasterizer", "lavapipe",
      "swiftshader", "basic render driver"};
  return std::any_of(std::begin(names), std::end(names),
                     [&](std::string_view part) { return name.find(part) != std::string::npos; });
}

ViewRendering chooseViewRendering(bool userSetCompositingVariable,
                                  const std::optional<std::string_view> &glRenderer) {
  if (userSetCompositingVariable)
    return ViewRendering::WebKitChoice;
  if (!glRenderer || isSoftwareRenderer(*glRenderer))
    return ViewRendering::NoCompositing;
  return ViewRendering::WebKitChoice;
}

} // namespace tovmere
