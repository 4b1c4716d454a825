#include "program_environment.h"

#include "webview/hang_watch.h"

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <ostream>
#include <sstream>
#include <thread>

namespace tovmere::test {
namespace {

class RuntimeFolder : public testing::Environment {
public:
  void TearDown() override { std::filesystem::remove_all(runtimeFolder()); }
};
testing::Environment *const removesTheRuntimeFolder =
    testing::AddGlobalTestEnvironment(new RuntimeFolder);

} // namespace

std::string artifact(const std::string &name) {
  std::filesystem::create_directories(TOVMERE_ARTIFACTS);
  const char *prefix = std::getenv("TOVMERE_ARTIFACT_PREFIX");
  return std::string(TOVMERE_ARTIFACTS) + "/" + (prefix ? prefix : "") + name;
}

const std::string &runtimeFolder() {
  static const std::string folder = makeTemporaryFolder("tovmere-runtime-");
  return folder;
}

std::map<std::string, std::string> freshHome(const std::string &home) {
  return {{"HOME", home},
          {"XDG_RUNTIME_DIR", runtimeFolder()},
          {"XDG_CACHE_HOME", home + "/.cache"},
          {"XDG_CONFIG_HOME", home + "/.config"},
          {"XDG_DATA_HOME", home + "/.local/share"},
          {"XDG_STATE_HOME", home + "/.local/state"},
          {"DBUS_SESSION_BUS_ADDRESS", ""}};
}

bool eventually(const std::function<bool()> &check, std::chrono::milliseconds timeout) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  while (!check()) {
    if (std::chrono::steady_clock::now() >= deadline)
      return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  return true;
}

std::vector<pid_t> webProcesses(const ChildProcess &program) {
  return descendantProcesses(program.pid(), webProcessName);
}

std::vector<pid_t> signalWebProcesses(const ChildProcess &program, int signal) {
  std::vector<pid_t> web = webProcesses(program);
  for (int tries = 0; tries < 30; ++tries) {
    std::this_thread::sleep_for(std::chrono::seconds(1));
    std::vector<pid_t> now = webProcesses(program);
    const bool settled = now == web;
    web = std::move(now);
    if (settled)
      break;
  }
  for (pid_t pid : web)
    kill(pid, signal);
  return web;
}

std::vector<pid_t> killWebProcesses(const ChildProcess &program) {
  return signalWebProcesses(program, SIGKILL);
}

std::map<std::string, std::string> webProcessEnvironment(const ChildProcess &program) {
  std::vector<pid_t> web;
  eventually([&] { return !(web = webProcesses(program)).empty(); }, windowWait);
  std::map<std::string, std::string> environment;
  if (web.empty())
    return environment;
  std::istringstream variables(readFile("/proc/" + std::to_string(web.front()) + "/environ"));
  for (std::string variable; std::getline(variables, variable, '\0');) {
    const size_t equals = variable.find('=');
    if (equals != std::string::npos)
      environment[variable.substr(0, equals)] = variable.substr(equals + 1);
  }
  return environment;
}

bool leaveStaleSocket(const std::string &path) {
  const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  std::strncpy(address.sun_path, path.c_str(), sizeof address.sun_path - 1);
  const bool bound = bind(fd, reinterpret_cast<const sockaddr *>(&address), sizeof address) == 0;
  close(fd);
  return bound;
}

const WebProcessFailure webProcessKilled{"Killed", SIGKILL, "the web process ended unexpectedly",
                                         std::chrono::seconds(0)};
const WebProcessFailure webProcessStopped{"Stopped", SIGSTOP, "the web process stopped responding",
                                          HangWatch::limit};

void PrintTo(const WebProcessFailure &failure, std::ostream *out) { *out << failure.name; }

size_t occurrences(const std::string &text, const std::string &part) {
  size_t count = 0;
  for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
    ++count;
  return count;
}

} // namespace tovmere::test
