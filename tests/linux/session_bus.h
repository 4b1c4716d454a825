#pragma once

#include "child_process.h"
#include "x11_probe.h"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

struct _GDBusConnection;

namespace tovmere::test {

// What a real desktop started beside the tests (tests/linux/desktops)
// serves; nothing when the tests run on stand-ins alone.
struct RealDesktop {
  // "gnome" or "xfce"; empty without a real desktop.
  std::string name;
  // The services of desktop_stand_in.py that it serves for real.
  std::vector<std::string> services;
  // GNOME Shell's Wayland socket, a full path.
  std::string wayland;

  bool serves(const std::string &service) const;
};
// Read from the environment the desktop's script gives.
const RealDesktop &realDesktop();

// A session bus of the tests' own (dbus-daemon), and the desktop's tools
// that talk on it. Ended when dropped. Beside a real desktop, it is the
// desktop's bus, which stays.
class SessionBus {
public:
  // activatable: installed D-Bus service files that the bus of the tests'
  // own may start on demand, beside the session's own (a real desktop's bus
  // has its own).
  explicit SessionBus(const std::vector<std::string> &activatable = {});
  ~SessionBus();
  SessionBus(const SessionBus &) = delete;
  SessionBus &operator=(const SessionBus &) = delete;

  bool started() const { return connection_ != nullptr; }
  // For the environment of the programs that use it: DBUS_SESSION_BUS_ADDRESS.
  const std::string &address() const { return address_; }

  // The standard output of a command run on this bus (playerctl, busctl),
  // without its last line end; nothing when it could not run or failed.
  std::optional<std::string> run(const std::vector<std::string> &command);
  // A property, through org.freedesktop.DBus.Properties: a string as it is,
  // any other value in GVariant's text form ("false", "1.0").
  std::optional<std::string> property(const std::string &name, const std::string &path,
                                      const std::string &interface, const std::string &property);
  // Sets a number property, through org.freedesktop.DBus.Properties; true
  // if it was taken without an error, else the error's D-Bus name in
  // `refusal` when one is given.
  bool setProperty(const std::string &name, const std::string &path, const std::string &interface,
                   const std::string &property, double value, std::string *refusal = nullptr);
  // Calls a method without arguments; true if it answered without an error.
  bool call(const std::string &name, const std::string &path, const std::string &interface,
            const std::string &method);

private:
  std::string folder_;
  std::string address_;
  std::unique_ptr<ChildProcess> daemon_;
  _GDBusConnection *connection_ = nullptr;
};

// The stand-in for the desktop's services that keep the computer awake
// (desktop_stand_in.py), on a bus, and what it was asked.
class DesktopStandIn {
public:
  // services: as desktop_stand_in.py names them ("session-manager",
  // "portal", "xfce-session-manager", "power-management", ...); environment:
  // more variables for it (TOVMERE_REAL_SERVICES).
  DesktopStandIn(const SessionBus &bus, const std::vector<std::string> &services,
                 const std::map<std::string, std::string> &environment = {});
  ~DesktopStandIn();
  DesktopStandIn(const DesktopStandIn &) = delete;
  DesktopStandIn &operator=(const DesktopStandIn &) = delete;

  // Whether it owns its names on the bus, waiting for it a while.
  bool ready();
  // Every call of an Inhibit, Uninhibit, UnInhibit or Close so far, each as
  // its fields: the method, then its arguments.
  std::vector<std::vector<std::string>> inhibitCalls() const;
  // Every call of `method` so far, each as its fields.
  std::vector<std::vector<std::string>> calls(const std::string &method) const;
  // The same once there are at least `count`, waiting for them a while.
  std::vector<std::vector<std::string>> callsOnceThere(size_t count) const;

private:
  std::string folder_;
  std::string record_;
  std::unique_ptr<ChildProcess> process_;
};

// The program started on a session bus with a fresh home, and the desktop's
// media controls (playerctl) at hand. Dropping it ends a program that still
// runs.
class ProgramOnBus {
public:
  // name: of the program's stderr among the artifacts; environment: more
  // variables for it; command: another program than tovmere, that shows
  // itself as tovmere too.
  ProgramOnBus(SessionBus &bus, const std::string &name,
               const std::map<std::string, std::string> &environment = {},
               const std::vector<std::string> &command = {TOVMERE_PROGRAM});
  ~ProgramOnBus();
  ProgramOnBus(const ProgramOnBus &) = delete;
  ProgramOnBus &operator=(const ProgramOnBus &) = delete;

  ChildProcess &process() { return *process_; }
  const std::string &home() const { return home_; }
  std::string errors() const { return readFile(stderrPath_); }

  // The players the media controls see, by name.
  std::vector<std::string> players();
  // Waits until the program's player is the one there is.
  bool appears();
  // What the media controls show of the program.
  std::string status();
  std::string title();
  // A command of the media controls: "play", "pause", "play-pause", "stop",
  // "next" or "previous".
  void command(const std::string &command);
  // Waits until the media controls show the status.
  bool reaches(const std::string &status);

private:
  SessionBus &bus_;
  std::string home_;
  std::string stderrPath_;
  std::unique_ptr<ChildProcess> process_;
};

// A desktop session of the tests' own: a session bus, the stand-in offering
// the services, and then the program (as ProgramOnBus) on that bus.
struct DesktopOnBus {
  DesktopOnBus(const std::vector<std::string> &services, const std::string &name,
               const std::map<std::string, std::string> &environment = {},
               const std::vector<std::string> &command = {TOVMERE_PROGRAM})
      : desktop(bus, services), desktopReady(desktop.ready()),
        program(bus, name, environment, command) {}

  SessionBus bus;
  DesktopStandIn desktop;
  bool desktopReady; // the stand-in owned its names before the program started
  ProgramOnBus program;
};

// The program in a desktop session of the tests' own, with its window on the
// X display.
struct ProgramUnderX : DesktopOnBus {
  using DesktopOnBus::DesktopOnBus;

  // Waits for the window and the page's first report; what went wrong if not.
  testing::AssertionResult started();

  X11Probe x11;
  std::optional<Window> window;
};

} // namespace tovmere::test
