/*
 * Sorts OpenGL renderer names into software and hardware, then checks what a view does with the
 * answer. isSoftwareRenderer judges a name alone. chooseViewRendering also takes a flag for the
 * user's own variable, which wins over any name, and an optional name that is empty where there is
 * no OpenGL. The names are literals, so the tests need neither a display nor a driver.
 */
#include "webview/gtk/view_rendering.h"

#include <gtest/gtest.h>

namespace tovmere {
namespace {

TEST(IsSoftwareRenderer, TellsRasterizersOnTheProcessorFromGraphicsProcessors) {
  struct Case {
    const char *renderer;
    bool software;
  };
  // A layer such as zink or D3D12 names the driver beneath it, and that driver decides: over
  // llvmpipe zink is software, over a Radeon it is not. The radeonsi name contains "LLVM 15.0.6"
  // and is still hardware, so a match on "llvm" alone would be too wide.
  const Case cases[] = {
      {"llvmpipe (LLVM 15.0.6, 256 bits)", true},
      {"softpipe", true},
      {"Software Rasterizer", true},
      {"Mesa DRI swrast", true},
      {"zink Vulkan 1.3(llvmpipe (LLVM 15.0.6, 256 bits) (MESA_LLVMPIPE))", true},
      {"zink (lavapipe)", true},
      {"Google SwiftShader", true},
      {"D3D12 (Microsoft Basic Render Driver)", true},
      {"LLVMPIPE (LLVM 17.0.6, 256 bits)", true}, // case does not matter
      {"Mesa Intel(R) UHD Graphics 620 (KBL GT2)", false},
      {"AMD Radeon Graphics (radeonsi, renoir, LLVM 15.0.6, DRM 3.49, 6.1.0-18-amd64)", false},
      {"NVIDIA GeForce RTX 3060/PCIe/SSE2", false},
      {"virgl (Intel(R) UHD Graphics 630)", false},
      {"D3D12 (NVIDIA GeForce GTX 1650)", false},
      {"zink Vulkan 1.3(AMD Radeon RX 6600 (RADV NAVI23))", false},
      {"", false},
  };
  for (const Case &c : cases)
    EXPECT_EQ(isSoftwareRenderer(c.renderer), c.software) << '"' << c.renderer << '"';
}

TEST(ChooseViewRendering, TurnsCompositingOffOnlyWhereOpenGLRunsOnTheProcessor) {
  using enum ViewRendering;
  EXPECT_EQ(chooseViewRendering(false, "llvmpipe (LLVM 15.0.6, 256 bits)"), NoCompositing);
  EXPECT_EQ(chooseViewRendering(false, std::nullopt), NoCompositing) << "no OpenGL at all";
  EXPECT_EQ(chooseViewRendering(false, "Mesa Intel(R) UHD Graphics 620 (KBL GT2)"), WebKitChoice);
  EXPECT_EQ(chooseViewRendering(false, "NVIDIA GeForce RTX 3060/PCIe/SSE2"), WebKitChoice);
}

TEST(ChooseViewRendering, LeavesItToTheUsersOwnVariable) {
  // Whatever the machine, a user's WEBKIT_DISABLE_COMPOSITING_MODE or
  // WEBKIT_FORCE_COMPOSITING_MODE decides, through WebKit itself.
  using enum ViewRendering;
  EXPECT_EQ(chooseViewRendering(true, "llvmpipe (LLVM 15.0.6, 256 bits)"), WebKitChoice);
  EXPECT_EQ(chooseViewRendering(true, std::nullopt), WebKitChoice);
  EXPECT_EQ(chooseViewRendering(true, "Mesa Intel(R) UHD Graphics 620 (KBL GT2)"), WebKitChoice);
}

} // namespace
} // namespace tovmere
