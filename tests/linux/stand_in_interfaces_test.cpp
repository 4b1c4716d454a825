// The stand-ins held against the real services: every method, signal and
// property a stand-in of desktop_stand_in.py declares is the real service's,
// with the same types, so that the program meets in the tests what it meets
// on a desktop. The real interface is read from the running service beside
// the tests (with-gnome.sh, with-xfce.sh), from the real service started on
// a bus of the test's own, or from the description its package installs;
// where none is here, the case is skipped and says so.
#include "program_environment.h"
#include "session_bus.h"

#include <gio/gio.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <iostream>
#include <memory>

namespace tovmere::test {
namespace {

struct Kept {
  const char *service; // desktop_stand_in.py's
  const char *name;
  const char *path;
  const char *interface;
  const char *desktop;   // the real desktop beside the tests that serves it
  const char *installed; // or the description a package installs
  // or the real service, started on the test's own bus (under the test's X
  // display), where its program is here (setup.sh fetches MATE's)
  std::vector<std::string> program = {};
};
void PrintTo(const Kept &kept, std::ostream *out) { *out << kept.service; }

const Kept kept[] = {
    {"session-manager", "org.gnome.SessionManager", "/org/gnome/SessionManager",
     "org.gnome.SessionManager", "gnome", nullptr},
    {"gnome-screensaver", "org.gnome.ScreenSaver", "/org/gnome/ScreenSaver",
     "org.gnome.ScreenSaver", "gnome", nullptr},
    {"xfce-session-manager", "org.xfce.SessionManager", "/org/xfce/SessionManager",
     "org.xfce.Session.Manager", "xfce", nullptr},
    {"power-management", "org.freedesktop.PowerManagement",
     "/org/freedesktop/PowerManagement/Inhibit", "org.freedesktop.PowerManagement.Inhibit", "xfce",
     nullptr},
    // xdg-desktop-portal-dev's
    {"portal", "org.freedesktop.portal.Desktop", "/org/freedesktop/portal/desktop",
     "org.freedesktop.portal.Inhibit", nullptr, "org.freedesktop.portal.Inhibit.xml"},
    // KDE's screen locker's (kscreenlocker-dev), fetched by setup.sh --tests
    {"freedesktop-screensaver", "org.freedesktop.ScreenSaver", "/org/freedesktop/ScreenSaver",
     "org.freedesktop.ScreenSaver", nullptr, "kf5_org.freedesktop.ScreenSaver.xml"},
    // Debian 12 has no xfce4-screensaver; a later Debian's runs here
    {"xfce-screensaver",
     "org.xfce.ScreenSaver",
     "/org/xfce/ScreenSaver",
     "org.xfce.ScreenSaver",
     nullptr,
     nullptr,
     {"/usr/bin/xfce4-screensaver", "--no-daemon"}},
    {"mate-screensaver",
     "org.mate.ScreenSaver",
     "/org/mate/ScreenSaver",
     "org.mate.ScreenSaver",
     nullptr,
     nullptr,
     {TOVMERE_MATE "/mate-screensaver", "--no-daemon"}},
    // the object of Cinnamon's own library (desktops/cinnamon_screensaver_object.py)
    {"cinnamon-screensaver",
     "org.cinnamon.ScreenSaver",
     "/org/cinnamon/ScreenSaver",
     "org.cinnamon.ScreenSaver",
     nullptr,
     nullptr,
     {"/usr/bin/python3", TOVMERE_DESKTOPS "/cinnamon_screensaver_object.py"}},
};

using NodeInfo = std::unique_ptr<GDBusNodeInfo, decltype(&g_dbus_node_info_unref)>;

NodeInfo parse(const std::string &xml) {
  return NodeInfo(xml.empty() ? nullptr : g_dbus_node_info_new_for_xml(xml.c_str(), nullptr),
                  g_dbus_node_info_unref);
}

std::string signature(GDBusArgInfo **arguments) {
  std::string types;
  for (GDBusArgInfo **argument = arguments; argument && *argument; ++argument)
    types += (*argument)->signature;
  return types;
}

// Each member as its kind, name and types: "method Inhibit(susu)->(u)",
// "signal ActiveChanged(b)", "property version u read".
std::vector<std::string> members(GDBusInterfaceInfo *interface) {
  std::vector<std::string> list;
  for (GDBusMethodInfo **method = interface->methods; method && *method; ++method)
    list.push_back(std::string("method ") + (*method)->name + "(" + signature((*method)->in_args) +
                   ")->(" + signature((*method)->out_args) + ")");
  for (GDBusSignalInfo **signal = interface->signals; signal && *signal; ++signal)
    list.push_back(std::string("signal ") + (*signal)->name + "(" + signature((*signal)->args) +
                   ")");
  for (GDBusPropertyInfo **property = interface->properties; property && *property; ++property)
    list.push_back(std::string("property ") + (*property)->name + " " + (*property)->signature +
                   ((*property)->flags & G_DBUS_PROPERTY_INFO_FLAGS_READABLE ? " read" : "") +
                   ((*property)->flags & G_DBUS_PROPERTY_INFO_FLAGS_WRITABLE ? " write" : ""));
  return list;
}

// The real interface's description, and where it was read; nothing when no
// real service or description is here.
std::optional<std::pair<std::string, std::string>> realDescription(const Kept &kept,
                                                                   SessionBus &bus) {
  if (kept.desktop && realDesktop().name == kept.desktop) {
    const auto xml = bus.run({"gdbus", "introspect", "--session", "--xml", "--dest", kept.name,
                              "--object-path", kept.path});
    if (xml)
      return std::pair(*xml, std::string("the running ") + kept.name);
  }
  if (kept.installed)
    for (const std::string folder : {"/usr/share/dbus-1/interfaces", TOVMERE_INTERFACES}) {
      const std::string file = folder + "/" + kept.installed;
      if (std::filesystem::exists(file))
        return std::pair(readFile(file), file);
    }
  if (!kept.program.empty() && std::filesystem::exists(kept.program[0])) {
    const ChildProcess real(kept.program,
                            {{"DBUS_SESSION_BUS_ADDRESS", bus.address()},
                             {"GSETTINGS_BACKEND", "memory"},
                             {"GSETTINGS_SCHEMA_DIR", TOVMERE_MATE "/schemas"}},
                            artifact(std::string("interface-") + kept.service + ".stderr"));
    std::optional<std::string> xml;
    // Introspected once it has made its object.
    eventually(
        [&] {
          xml = bus.run({"gdbus", "introspect", "--session", "--xml", "--dest", kept.name,
                         "--object-path", kept.path});
          return xml && xml->find(kept.interface) != std::string::npos;
        },
        std::chrono::seconds(30));
    std::string command;
    for (const std::string &word : kept.program)
      command += (command.empty() ? "" : " ") + word;
    if (xml)
      return std::pair(*xml, "\"" + command + "\" on the test's bus");
  }
  return std::nullopt;
}

class StandInInterface : public testing::TestWithParam<Kept> {};

TEST_P(StandInInterface, DeclaresOnlyWhatTheRealServiceHasWithItsTypes) {
  const Kept &stand = GetParam();
  SessionBus bus;
  const auto real = realDescription(stand, bus);
  if (!real)
    GTEST_SKIP() << "no real " << stand.name << " here, running or described";
  const auto standInXml =
      bus.run({"/usr/bin/python3", TOVMERE_DESKTOP_STAND_IN_SCRIPT, "--interface", stand.service});
  ASSERT_TRUE(standInXml) << "the stand-in did not describe " << stand.service;
  const NodeInfo standIn = parse(*standInXml);
  const NodeInfo realNode = parse(real->first);
  ASSERT_TRUE(standIn && realNode) << "a description does not parse";
  GDBusInterfaceInfo *standInInterface =
      g_dbus_node_info_lookup_interface(standIn.get(), stand.interface);
  GDBusInterfaceInfo *realInterface =
      g_dbus_node_info_lookup_interface(realNode.get(), stand.interface);
  ASSERT_TRUE(standInInterface) << "the stand-in has no " << stand.interface;
  ASSERT_TRUE(realInterface) << real->second << " has no " << stand.interface;

  const std::vector<std::string> theirs = members(realInterface);
  for (const std::string &member : members(standInInterface))
    EXPECT_NE(std::find(theirs.begin(), theirs.end(), member), theirs.end())
        << stand.service << " declares " << member << ", which " << real->second
        << " has not; it has: " << testing::PrintToString(theirs);
  const std::vector<std::string> ours = members(standInInterface);
  std::string left;
  for (const std::string &member : theirs)
    if (std::find(ours.begin(), ours.end(), member) == ours.end())
      left += (left.empty() ? "" : ", ") + member;
  std::cout << "[ interface] " << stand.service << " against " << real->second
            << "; what the stand-in leaves out: " << (left.empty() ? "nothing" : left) << std::endl;
}

INSTANTIATE_TEST_SUITE_P(Kept, StandInInterface, testing::ValuesIn(kept),
                         [](const testing::TestParamInfo<Kept> &info) {
                           std::string name = info.param.service;
                           std::replace(name.begin(), name.end(), '-', '_');
                           return name;
                         });

} // namespace
} // namespace tovmere::test
