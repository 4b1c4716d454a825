/*
 * Checks the text pulseProperties builds: the given id serves as both icon name and application
 * id, and the user's own properties follow after one space. White space alone counts as nothing
 * set, so no trailing space is left behind.
 */
#include "desktop_linux/stream_properties.h"

#include <gtest/gtest.h>

namespace tovmere {
namespace {

struct Case {
  const char *usersOwn;
  // Compared as exact text, so the order and quoting of the properties matter too.
  const char *expected;
};

TEST(PulseProperties, NameTheIconAndIdAndKeepTheUsersOwnLast) {
  const Case cases[] = {
      {"", R"(application.icon_name="org.tovmere.Tovmere" application.id="org.tovmere.Tovmere")"},
      {"  ", R"(application.icon_name="org.tovmere.Tovmere" application.id="org.tovmere.Tovmere")"},
      // The user's own icon comes last, and so wins.
      {R"(application.icon_name="mine" media.role="music")",
       R"(application.icon_name="org.tovmere.Tovmere" application.id="org.tovmere.Tovmere" )"
       R"(application.icon_name="mine" media.role="music")"},
  };
  for (const Case &c : cases)
    EXPECT_EQ(pulseProperties("org.tovmere.Tovmere", c.usersOwn), c.expected)
        << "user's own: [" << c.usersOwn << "]";
}

} // namespace
} // namespace tovmere
