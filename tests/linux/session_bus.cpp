#include "session_bus.h"

#include "program_environment.h"

#include <gio/gio.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace tovmere::test {

using namespace std::chrono_literals;

namespace {

std::vector<std::string> words(const std::string &text) {
  std::vector<std::string> list;
  std::istringstream stream(text);
  for (std::string word; stream >> word;)
    list.push_back(word);
  return list;
}

std::string variable(const char *name) {
  const char *value = std::getenv(name);
  return value ? value : "";
}

// The bus starts on demand only what every desktop session has, the
// accessibility bus GTK asks for and GLib's settings store; never the rest
// of what the machine has installed (a GNOME Shell's screensaver, a desktop
// portal), which the stand-ins' desktops do not have.
constexpr const char *sessionServices[] = {"/usr/share/dbus-1/services/org.a11y.Bus.service",
                                           "/usr/share/dbus-1/services/ca.desrt.dconf.service"};
constexpr char busConfiguration[] = R"(<!DOCTYPE busconfig PUBLIC
 "-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig>
  <type>session</type>
  <listen>unix:path=SOCKET</listen>
  <servicedir>SERVICES</servicedir>
  <auth>EXTERNAL</auth>
  <policy context="default">
    <allow send_destination="*" eavesdrop="true"/>
    <allow eavesdrop="true"/>
    <allow own="*"/>
  </policy>
</busconfig>
)";

} // namespace

bool RealDesktop::serves(const std::string &service) const {
  return std::find(services.begin(), services.end(), service) != services.end();
}

const RealDesktop &realDesktop() {
  static const RealDesktop desktop{variable("TOVMERE_DESKTOP"),
                                   words(variable("TOVMERE_REAL_SERVICES")),
                                   variable("TOVMERE_DESKTOP_WAYLAND")};
  return desktop;
}

SessionBus::SessionBus(const std::vector<std::string> &activatable)
    : folder_(makeTemporaryFolder("tovmere-bus-")) {
  const std::string desktopBus = variable("TOVMERE_DESKTOP_BUS");
  if (!desktopBus.empty()) {
    address_ = desktopBus;
  } else {
    const std::string socket = folder_ + "/bus";
    address_ = "unix:path=" + socket;
    const std::string services = folder_ + "/services";
    std::filesystem::create_directory(services);
    std::vector<std::string> started(std::begin(sessionServices), std::end(sessionServices));
    started.insert(started.end(), activatable.begin(), activatable.end());
    for (const std::string &service : started)
      if (std::filesystem::exists(service))
        std::filesystem::create_symlink(
            service, services + "/" + std::filesystem::path(service).filename().string());
    std::string configuration = busConfiguration;
    configuration.replace(configuration.find("SOCKET"), 6, socket);
    configuration.replace(configuration.find("SERVICES"), 8, services);
    std::ofstream(folder_ + "/bus.conf") << configuration;
    daemon_ = std::make_unique<ChildProcess>(
        std::vector<std::string>{"/usr/bin/dbus-daemon", "--config-file=" + folder_ + "/bus.conf",
                                 "--nofork"},
        std::map<std::string, std::string>{}, folder_ + "/daemon.stderr");
    if (!eventually([&] { return std::filesystem::exists(socket); }, 20s))
      return;
  }
  connection_ = g_dbus_connection_new_for_address_sync(
      address_.c_str(),
      static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                        G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
      nullptr, nullptr, nullptr);
}

SessionBus::~SessionBus() {
  if (connection_) {
    g_dbus_connection_close_sync(connection_, nullptr, nullptr);
    g_object_unref(connection_);
  }
  daemon_.reset();
  std::filesystem::remove_all(folder_);
}

std::optional<std::string> SessionBus::run(const std::vector<std::string> &command) {
  std::vector<char *> argv;
  for (const std::string &argument : command)
    argv.push_back(const_cast<char *>(argument.c_str()));
  argv.push_back(nullptr);
  char **environment =
      g_environ_setenv(g_get_environ(), "DBUS_SESSION_BUS_ADDRESS", address_.c_str(), TRUE);
  gchar *out = nullptr;
  gint status = 0;
  const bool ran =
      g_spawn_sync(nullptr, argv.data(), environment,
                   static_cast<GSpawnFlags>(G_SPAWN_SEARCH_PATH | G_SPAWN_STDERR_TO_DEV_NULL),
                   nullptr, nullptr, &out, nullptr, &status, nullptr);
  g_strfreev(environment);
  std::optional<std::string> output;
  if (ran && g_spawn_check_wait_status(status, nullptr)) {
    output = out ? out : "";
    if (!output->empty() && output->back() == '\n')
      output->pop_back();
  }
  g_free(out);
  return output;
}

std::optional<std::string> SessionBus::property(const std::string &name, const std::string &path,
                                                const std::string &interface,
                                                const std::string &property) {
  if (!connection_)
    return std::nullopt;
  GVariant *reply = g_dbus_connection_call_sync(
      connection_, name.c_str(), path.c_str(), "org.freedesktop.DBus.Properties", "Get",
      g_variant_new("(ss)", interface.c_str(), property.c_str()), G_VARIANT_TYPE("(v)"),
      G_DBUS_CALL_FLAGS_NONE, 10000, nullptr, nullptr);
  if (!reply)
    return std::nullopt;
  GVariant *value = nullptr;
  g_variant_get(reply, "(v)", &value);
  std::string text;
  if (g_variant_is_of_type(value, G_VARIANT_TYPE_STRING)) {
    text = g_variant_get_string(value, nullptr);
  } else {
    gchar *printed = g_variant_print(value, FALSE);
    text = printed;
    g_free(printed);
  }
  g_variant_unref(value);
  g_variant_unref(reply);
  return text;
}

bool SessionBus::setProperty(const std::string &name, const std::string &path,
                             const std::string &interface, const std::string &property,
                             double value, std::string *refusal) {
  if (!connection_)
    return false;
  GError *error = nullptr;
  GVariant *reply = g_dbus_connection_call_sync(
      connection_, name.c_str(), path.c_str(), "org.freedesktop.DBus.Properties", "Set",
      g_variant_new("(ssv)", interface.c_str(), property.c_str(), g_variant_new_double(value)),
      nullptr, G_DBUS_CALL_FLAGS_NONE, 10000, nullptr, &error);
  if (reply)
    g_variant_unref(reply);
  if (error) {
    if (refusal) {
      gchar *remote = g_dbus_error_get_remote_error(error);
      *refusal = remote ? remote : error->message;
      g_free(remote);
    }
    g_error_free(error);
  }
  return reply != nullptr;
}

bool SessionBus::call(const std::string &name, const std::string &path,
                      const std::string &interface, const std::string &method) {
  if (!connection_)
    return false;
  GVariant *reply = g_dbus_connection_call_sync(connection_, name.c_str(), path.c_str(),
                                                interface.c_str(), method.c_str(), nullptr, nullptr,
                                                G_DBUS_CALL_FLAGS_NONE, 10000, nullptr, nullptr);
  if (reply)
    g_variant_unref(reply);
  return reply != nullptr;
}

DesktopStandIn::DesktopStandIn(const SessionBus &bus, const std::vector<std::string> &services,
                               const std::map<std::string, std::string> &environment)
    : folder_(makeTemporaryFolder("tovmere-stand-in-")), record_(folder_ + "/calls") {
  std::vector<std::string> command{"/usr/bin/python3", TOVMERE_DESKTOP_STAND_IN, record_};
  command.insert(command.end(), services.begin(), services.end());
  std::map<std::string, std::string> variables = environment;
  variables["DBUS_SESSION_BUS_ADDRESS"] = bus.address();
  process_ =
      std::make_unique<ChildProcess>(command, variables, artifact("desktop-stand-in.stderr"));
}

DesktopStandIn::~DesktopStandIn() {
  process_.reset();
  std::filesystem::remove_all(folder_);
}

bool DesktopStandIn::ready() {
  return eventually([&] { return readFile(record_).find("ready\n") != std::string::npos; }, 30s);
}

namespace {

std::vector<std::vector<std::string>>
recordedCalls(const std::string &record, const std::function<bool(const std::string &)> &wanted) {
  std::vector<std::vector<std::string>> calls;
  std::istringstream lines(readFile(record));
  for (std::string line; std::getline(lines, line);) {
    std::vector<std::string> fields;
    std::istringstream parts(line);
    for (std::string field; std::getline(parts, field, '\t');)
      fields.push_back(field);
    if (!fields.empty() && wanted(fields[0]))
      calls.push_back(fields);
  }
  return calls;
}

} // namespace

std::vector<std::vector<std::string>> DesktopStandIn::inhibitCalls() const {
  return recordedCalls(record_, [](const std::string &method) {
    return method == "Inhibit" || method == "Uninhibit" || method == "UnInhibit" ||
           method == "Close";
  });
}

std::vector<std::vector<std::string>> DesktopStandIn::calls(const std::string &method) const {
  return recordedCalls(record_, [&](const std::string &recorded) { return recorded == method; });
}

std::vector<std::vector<std::string>> DesktopStandIn::callsOnceThere(size_t count) const {
  eventually([&] { return inhibitCalls().size() >= count; }, changeWait);
  return inhibitCalls();
}

ProgramOnBus::ProgramOnBus(SessionBus &bus, const std::string &name,
                           const std::map<std::string, std::string> &environment,
                           const std::vector<std::string> &command)
    : bus_(bus), home_(makeTemporaryFolder("tovmere-home-")),
      stderrPath_(artifact(name + ".stderr")) {
  auto variables = freshHome(home_);
  variables["DBUS_SESSION_BUS_ADDRESS"] = bus.address();
  for (const auto &[variable, value] : environment)
    variables[variable] = value;
  process_ = std::make_unique<ChildProcess>(command, variables, stderrPath_);
}

ProgramOnBus::~ProgramOnBus() {
  process_.reset();
  std::filesystem::remove_all(home_);
}

std::vector<std::string> ProgramOnBus::players() {
  std::vector<std::string> names;
  std::istringstream lines(bus_.run({"playerctl", "-l"}).value_or(""));
  for (std::string line; std::getline(lines, line);)
    names.push_back(line);
  return names;
}

bool ProgramOnBus::appears() {
  return eventually([&] { return players() == std::vector<std::string>{"tovmere"}; }, 90s);
}

std::string ProgramOnBus::status() {
  return bus_.run({"playerctl", "-p", "tovmere", "status"}).value_or("");
}

std::string ProgramOnBus::title() {
  return bus_.run({"playerctl", "-p", "tovmere", "metadata", "title"}).value_or("");
}

void ProgramOnBus::command(const std::string &command) {
  bus_.run({"playerctl", "-p", "tovmere", command});
}

bool ProgramOnBus::reaches(const std::string &status) {
  return eventually([&] { return this->status() == status; }, 15s);
}

testing::AssertionResult ProgramUnderX::started() {
  if (!bus.started() || !desktopReady || !x11.connected())
    return testing::AssertionFailure() << "no session bus, stand-in or X display";
  window = x11.waitForWindow("tovmere", windowWait);
  if (!window || !program.appears() ||
      !eventually([&] { return program.title() == "Your own mix"; }, changeWait))
    return testing::AssertionFailure() << "the program did not come up; stderr:\n"
                                       << program.errors();
  return testing::AssertionSuccess();
}

} // namespace tovmere::test
