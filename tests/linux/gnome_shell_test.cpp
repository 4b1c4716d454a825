// What a real GNOME Shell (with-gnome.sh) sees of the program, read through
// the Shell's own interfaces: the window its window tracker gives to the
// application of the desktop entry, and the player its media controls read.
// (The Shell's screensaver and what it does to the page are the night
// tests'.) Without a GNOME desktop beside the tests, they are skipped.
#include "child_process.h"
#include "program_environment.h"
#include "session_bus.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>

namespace tovmere::test {
namespace {

const std::string desktopEntry = "org.tovmere.Tovmere.desktop";
const std::string player = "org.mpris.MediaPlayer2.tovmere";
const std::string playerPath = "/org/mpris/MediaPlayer2";
const std::string rootInterface = "org.mpris.MediaPlayer2";

std::vector<std::string> lines(const std::string &text) {
  std::vector<std::string> list;
  std::istringstream stream(text);
  for (std::string line; std::getline(stream, line);)
    list.push_back(line);
  return list;
}

// The program as a Wayland client of the Shell.
std::map<std::string, std::string> inTheShell() {
  return {{"GDK_BACKEND", "wayland"}, {"WAYLAND_DISPLAY", realDesktop().wayland}};
}

// shell_reader.py's answer, a line an entry.
std::vector<std::string> shellSays(SessionBus &bus, const std::vector<std::string> &what) {
  std::vector<std::string> command{"/usr/bin/python3", TOVMERE_SHELL_READER};
  command.insert(command.end(), what.begin(), what.end());
  return lines(bus.run(command).value_or(""));
}

// A name's owner on the bus (":1.5"), or nothing.
std::string ownerOf(SessionBus &bus, const std::string &name) {
  const std::string answer =
      bus.run({"gdbus", "call", "--session", "--dest", "org.freedesktop.DBus", "--object-path",
               "/org/freedesktop/DBus", "--method", "org.freedesktop.DBus.GetNameOwner", name})
          .value_or("");
  const size_t open = answer.find('\'');
  const size_t close = answer.find('\'', open + 1);
  return close == std::string::npos ? "" : answer.substr(open + 1, close - open - 1);
}

// Whether dbus-monitor's log shows `caller` asking the player for all the
// properties of `interface`: a block "method call … sender=<caller> ->
// destination=<the player's name or its owner> … member=GetAll", then the
// argument `string "<interface>"`.
bool readAll(const std::string &log, const std::string &caller, const std::string &owner,
             const std::string &interface) {
  const std::string text = readFile(log);
  const std::string header = "method call ";
  for (size_t at = text.find(header); at != std::string::npos;) {
    const size_t next = text.find(header, at + 1);
    const std::string call = text.substr(at, next == std::string::npos ? next : next - at);
    at = next;
    const bool toThePlayer = call.find("-> destination=" + player + " ") != std::string::npos ||
                             call.find("-> destination=" + owner + " ") != std::string::npos;
    if (call.find(" sender=" + caller + " ") != std::string::npos && toThePlayer &&
        call.find("member=GetAll") != std::string::npos &&
        call.find("string \"" + interface + "\"") != std::string::npos)
      return true;
  }
  return false;
}

class GnomeShell : public testing::Test {
protected:
  void SetUp() override {
    if (realDesktop().name != "gnome")
      GTEST_SKIP() << "no GNOME desktop beside the tests (with-gnome.sh)";
    ASSERT_TRUE(bus_.started());
  }
  // Through the media controls, once they are there.
  void quit(ProgramOnBus &program) {
    ASSERT_TRUE(program.appears()) << program.errors();
    EXPECT_TRUE(bus_.call(player, playerPath, rootInterface, "Quit"));
    EXPECT_EQ(program.process().waitForExit(exitWait), 0) << program.errors();
  }

  SessionBus bus_;
};

TEST_F(GnomeShell, TracksTheWindowAsTheApplicationOfItsDesktopEntry) {
  ProgramOnBus program(bus_, "gnome-shell-window", inTheShell());
  const std::string window = desktopEntry + "\ttovmere\t0"; // a Wayland client
  std::vector<std::string> windows;
  EXPECT_TRUE(eventually(
      [&] {
        windows = shellSays(bus_, {"windows"});
        return windows == std::vector<std::string>{window};
      },
      windowWait))
      << "the Shell's windows: " << testing::PrintToString(windows) << "\nstderr:\n"
      << program.errors();
  EXPECT_EQ(shellSays(bus_, {"applications"}), std::vector<std::string>{desktopEntry});
  // A picture of the Shell's screen for people to look at, once the page
  // has loaded.
  eventually([&] { return program.title() == "Your own mix"; }, changeWait);
  shellSays(bus_, {"screenshot", artifact("gnome-shell-window.png")});
  quit(program);
  EXPECT_TRUE(eventually([&] { return shellSays(bus_, {"windows"}).empty(); }, changeWait));
}

// The Shell shows a player in its media controls once it has read the
// player's properties and found that it can play; the message itself is
// drawn by the Shell's own scripts, which it lets nobody read.
TEST_F(GnomeShell, ReadsThePlayerItsMediaControlsShow) {
  const std::string log = artifact("gnome-shell-player.monitor");
  std::filesystem::remove(log);
  ChildProcess monitor({"/bin/sh", "-c", "exec dbus-monitor --session \"$1\" >\"$2\"", "monitor",
                        "type='method_call',interface='org.freedesktop.DBus.Properties'", log},
                       {{"DBUS_SESSION_BUS_ADDRESS", bus_.address()}},
                       artifact("gnome-shell-player.monitor.stderr"));
  ASSERT_TRUE(eventually([&] { return !readFile(log).empty(); }, changeWait))
      << "the monitor did not start";
  ProgramOnBus program(bus_, "gnome-shell-player", inTheShell());
  ASSERT_TRUE(program.appears()) << program.errors();
  const std::string shell = ownerOf(bus_, "org.gnome.Shell");
  const std::string owner = ownerOf(bus_, player);
  ASSERT_FALSE(shell.empty()) << "no GNOME Shell on the bus";
  for (const char *interface : {"org.mpris.MediaPlayer2", "org.mpris.MediaPlayer2.Player"})
    EXPECT_TRUE(eventually([&] { return readAll(log, shell, owner, interface); }, changeWait))
        << "the Shell did not read " << interface << " of " << player << " (" << owner << ")";
  // What it found there: a player that can play, and raises the window.
  EXPECT_EQ(bus_.property(player, playerPath, "org.mpris.MediaPlayer2.Player", "CanPlay"), "true");
  EXPECT_EQ(bus_.property(player, playerPath, rootInterface, "DesktopEntry"),
            "org.tovmere.Tovmere");
  quit(program);
}

} // namespace
} // namespace tovmere::test
