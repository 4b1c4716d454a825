// The program as the Debian package installs it: unpacked into a fresh root,
// it opens its window on a real X display under the class its desktop entry
// names, and ends with status 0 when the window is closed.
#include "child_process.h"
#include "x11_probe.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>

namespace tovmere::test {
namespace {

using namespace std::chrono_literals;

// The value of a key in the main group of a desktop entry, or "".
std::string desktopEntryValue(const std::string &path, const std::string &key) {
  std::istringstream lines(readFile(path));
  bool mainGroup = false;
  for (std::string line; std::getline(lines, line);) {
    if (line.rfind('[', 0) == 0)
      mainGroup = line == "[Desktop Entry]";
    else if (mainGroup && line.rfind(key + "=", 0) == 0)
      return line.substr(key.size() + 1);
  }
  return "";
}

TEST(InstalledProgram, OpensItsWindowUnderTheClassOfItsEntryAndClosesWithStatusZero) {
  const std::string folder = makeTemporaryFolder("tovmere-installed-");
  const std::string root = folder + "/root", home = folder + "/home";
  const std::string stderrPath = folder + "/stderr";
  std::filesystem::create_directories(home);
  std::filesystem::create_directories(folder + "/runtime");
  std::filesystem::permissions(folder + "/runtime", std::filesystem::perms::owner_all);

  ChildProcess unpack({TOVMERE_DPKG_DEB, "-x", TOVMERE_DEB, root}, {}, stderrPath);
  ASSERT_EQ(unpack.waitForExit(60s), 0) << readFile(stderrPath);
  const std::string wmClass = desktopEntryValue(
      root + "/usr/share/applications/" TOVMERE_APPLICATION_ID ".desktop", "StartupWMClass");
  ASSERT_FALSE(wmClass.empty()) << "the packaged desktop entry names no window class";

  X11Probe x11;
  ASSERT_TRUE(x11.connected()) << "no X display to test on";
  // An empty home and XDG folders, as a new user has.
  ChildProcess program({root + "/usr/bin/tovmere"},
                       {{"HOME", home},
                        {"XDG_RUNTIME_DIR", folder + "/runtime"},
                        {"XDG_CACHE_HOME", home + "/.cache"},
                        {"XDG_CONFIG_HOME", home + "/.config"},
                        {"XDG_DATA_HOME", home + "/.local/share"}},
                       stderrPath);
  const std::optional<Window> window = x11.waitForWindow("tovmere", 90s);
  ASSERT_TRUE(window) << "no window titled \"tovmere\" appeared; stderr:\n" << readFile(stderrPath);

  // Docks match the class to StartupWMClass; the instance is the program
  // name, which is also the app id a Wayland compositor matches to the
  // entry's file name.
  const WindowClass actual = x11.windowClass(*window);
  EXPECT_EQ(actual.name, wmClass);
  EXPECT_EQ(actual.instance, TOVMERE_APPLICATION_ID);

  x11.requestClose(*window);
  const std::optional<int> status = program.waitForExit(30s);
  ASSERT_TRUE(status) << "the program did not end after its window was closed";
  EXPECT_EQ(*status, 0) << readFile(stderrPath);
  std::filesystem::remove_all(folder);
}

} // namespace
} // namespace tovmere::test
