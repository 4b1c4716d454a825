// The OpenGL renderer of a display, read as the Linux view reads it before it
// chooses how to draw. Xvfb has no graphics processor: its OpenGL is Mesa's
// rasterizer on the processor, as is weston's.
#include "webview/gtk/gl_renderer.h"
#include "webview/gtk/view_rendering.h"

#include <gtest/gtest.h>
#include <gtk/gtk.h>

namespace tovmere {
namespace {

TEST(DisplayGlRenderer, NamesTheSoftwareRasterizerOfTheTestDisplay) {
  ASSERT_TRUE(gtk_init_check(nullptr, nullptr)) << "no display";
  const std::optional<std::string> renderer = displayGlRenderer();
  ASSERT_TRUE(renderer) << "no OpenGL context could be made on the display";
  EXPECT_TRUE(isSoftwareRenderer(*renderer)) << *renderer;
  EXPECT_EQ(chooseViewRendering(false, *renderer), ViewRendering::NoCompositing);
  // Nothing of the probe stays on screen.
  GList *windows = gtk_window_list_toplevels();
  EXPECT_EQ(g_list_length(windows), 0u);
  g_list_free(windows);
}

} // namespace
} // namespace tovmere
