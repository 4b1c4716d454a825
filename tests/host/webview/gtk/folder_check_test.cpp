#include "webview/gtk/folder_check.h"

#include <gtest/gtest.h>

namespace tovmere {
namespace {

using Kind = FolderFacts::Kind;
constexpr unsigned user = 1000;

TEST(WhyNotPrivate, TrustsOnlyARealFolderOfTheUsersOwnThatNoOneElseMayEnter) {
  struct Case {
    const char *setUp;
    FolderFacts folder;
    const char *why; // null: private
  };
  const Case cases[] = {
      {"the user's own, 0700", {Kind::folder, user, 0700}, nullptr},
      {"read-only for the user", {Kind::folder, user, 0500}, nullptr},
      {"shared like /tmp", {Kind::folder, 0, 01777}, "it belongs to another user (uid 0)"},
      {"the user's own, shared", {Kind::folder, user, 01777}, "other users may use it (mode 1777)"},
      {"another user's", {Kind::folder, 65534, 0700}, "it belongs to another user (uid 65534)"},
      {"open to all", {Kind::folder, user, 0777}, "other users may use it (mode 0777)"},
      {"readable by the group", {Kind::folder, user, 0740}, "other users may use it (mode 0740)"},
      {"enterable by others", {Kind::folder, user, 0701}, "other users may use it (mode 0701)"},
      {"a link, even the user's", {Kind::link, user, 0777}, "it is a symbolic link"},
      {"a file", {Kind::other, user, 0600}, "it is not a folder"},
      {"missing", {Kind::missing, 0, 0}, "it does not exist"},
      {"beyond reach", {Kind::unreadable, 0, 0}, "it cannot be examined"},
  };
  for (const Case &c : cases) {
    const std::optional<std::string> why = whyNotPrivate(c.folder, user);
    if (c.why)
      EXPECT_EQ(why.value_or("(private)"), c.why) << c.setUp;
    else
      EXPECT_FALSE(why) << c.setUp << ": " << *why;
  }
}

TEST(WhyNotPrivate, RootIsAUserLikeAnyOther) {
  EXPECT_FALSE(whyNotPrivate({Kind::folder, 0, 0700}, 0));
  EXPECT_EQ(whyNotPrivate({Kind::folder, 1000, 0700}, 0).value_or(""),
            "it belongs to another user (uid 1000)");
}

} // namespace
} // namespace tovmere
