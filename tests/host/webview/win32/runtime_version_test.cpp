#include "webview/win32/runtime_version.h"

#include <gtest/gtest.h>

namespace tovmere {
namespace {

TEST(RuntimeVersion, AcceptsVersionsFrom86_0_616_0ComparedAsNumbers) {
  for (const char *version : {"86.0.616.0", "86.0.616.1", "86.0.617.0", "86.1.0.0", "87.0.0.0",
                              "120.0.2210.91", "1000.0.0.0", "086.0.0616.00"})
    EXPECT_TRUE(isSupportedRuntimeVersion(version)) << version;
}

TEST(RuntimeVersion, RejectsOlderVersions) {
  // Compared as text, several of these would pass.
  for (const char *version :
       {"86.0.615.99", "86.0.99.0", "85.9999.9999.9999", "9.0.0.0", "0.0.0.0"})
    EXPECT_FALSE(isSupportedRuntimeVersion(version)) << version;
}

TEST(RuntimeVersion, RejectsAnythingThatIsNotFourWholeNumbers) {
  // The first field of the last entry does not fit in 64 bits, and must be refused, not wrapped or
  // clamped.
  for (const char *version :
       {"", "EBWebView", "86.0.616", "86.0.616.0.1", "86.0.616.", ".86.0.616.0", "86..616.0",
        "86.0.616.0 ", " 86.0.616.0", "86.0.616.0\n", "+86.0.616.0", "-86.0.616.0", "86.0.-616.0",
        "86.0.616.x", "86,0,616,0", "120.0.2210.91-beta", "86.0.0616.0000x",
        "99999999999999999999999.0.0.0"})
    EXPECT_FALSE(isSupportedRuntimeVersion(version)) << '"' << version << '"';
}

} // namespace
} // namespace tovmere
