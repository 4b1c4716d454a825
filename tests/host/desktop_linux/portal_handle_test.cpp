#include "desktop_linux/portal_handle.h"

#include <gtest/gtest.h>

namespace tovmere {
namespace {

TEST(PortalHandle, IsTheSendersUniqueNameEscapedThenTheToken) {
  EXPECT_EQ(portalHandle(":1.42", "request", "tovmere_inhibit1"),
            "/org/freedesktop/portal/desktop/request/1_42/tovmere_inhibit1");
  EXPECT_EQ(portalHandle(":1.2.3", "session", "tovmere_monitor"),
            "/org/freedesktop/portal/desktop/session/1_2_3/tovmere_monitor");
  // A peer connection has no unique name; a well-known name is none.
  EXPECT_EQ(portalHandle("", "request", "t"), "");
  EXPECT_EQ(portalHandle(":", "request", "t"), "");
  EXPECT_EQ(portalHandle("org.tovmere.Tovmere", "request", "t"), "");
}

} // namespace
} // namespace tovmere
