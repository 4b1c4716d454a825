/*
 * Runs withDisabledFeature over a table of browser command lines. Without a --disable-features
 * switch, one is appended after a single space; with one, the feature's name joins its
 * comma-separated list. Where there are several lists only the last counts, and if that already
 * holds the name the text comes back unchanged.
 */
#include "desktop_win32/browser_arguments.h"

#include <gtest/gtest.h>

namespace tovmere {
namespace {

struct Case {
  const char *what;
  const char *arguments;
  // Exact text, so spacing counts: the trailing space of "--disable-gpu " must not lead to two
  // spaces before the new switch.
  const char *expected;
};

// Switches and feature names must match as a whole. HardwareMediaKeyHandlingX does not count as
// the feature, and --disable-features= within the --log-file value does not count as a switch, so
// a plain substring search would fail these cases.
TEST(BrowserArguments, DisablesTheFeatureAndKeepsWhatTheUserSet) {
  const Case cases[] = {
      {"nothing set", "", "--disable-features=HardwareMediaKeyHandling"},
      {"only white space", "  ", "--disable-features=HardwareMediaKeyHandling"},
      {"other switches", "--remote-debugging-port=9222 --disable-gpu",
       "--remote-debugging-port=9222 --disable-gpu --disable-features=HardwareMediaKeyHandling"},
      {"trailing white space", "--disable-gpu ",
       "--disable-gpu --disable-features=HardwareMediaKeyHandling"},
      {"features disabled already", "--disable-features=msSmartScreenProtection --disable-gpu",
       "--disable-features=msSmartScreenProtection,HardwareMediaKeyHandling --disable-gpu"},
      {"an empty feature list", "--disable-features= --disable-gpu",
       "--disable-features=HardwareMediaKeyHandling --disable-gpu"},
      {"the browser reads the last of two lists", "--disable-features=A --disable-features=B",
       "--disable-features=A --disable-features=B,HardwareMediaKeyHandling"},
      {"ours already there", "--disable-gpu --disable-features=A,HardwareMediaKeyHandling",
       "--disable-gpu --disable-features=A,HardwareMediaKeyHandling"},
      {"ours only in an earlier list the browser ignores",
       "--disable-features=HardwareMediaKeyHandling --disable-features=B",
       "--disable-features=HardwareMediaKeyHandling --disable-features=B,HardwareMediaKeyHandling"},
      {"a feature whose name merely starts like ours",
       "--disable-features=HardwareMediaKeyHandlingX",
       "--disable-features=HardwareMediaKeyHandlingX,HardwareMediaKeyHandling"},
      {"the switch's text inside another switch's value", "--log-file=C:\\x--disable-features=A",
       "--log-file=C:\\x--disable-features=A --disable-features=HardwareMediaKeyHandling"},
      {"enabled features are another switch", "--enable-features=A",
       "--enable-features=A --disable-features=HardwareMediaKeyHandling"},
  };
  for (const Case &c : cases)
    EXPECT_EQ(c.expected, withDisabledFeature(c.arguments, hardwareMediaKeyHandling)) << c.what;
}

} // namespace
} // namespace tovmere
