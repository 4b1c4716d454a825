#include "listening.h"

#include <filesystem>
#include <thread>

namespace tovmere::test {

using namespace std::chrono_literals;

std::string artifact(const std::string &name) {
  std::filesystem::create_directories(TOVMERE_ARTIFACTS);
  return std::string(TOVMERE_ARTIFACTS) + "/" + name;
}

bool eventually(const std::function<bool()> &check, std::chrono::milliseconds timeout) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  while (!check()) {
    if (std::chrono::steady_clock::now() >= deadline)
      return false;
    std::this_thread::sleep_for(100ms);
  }
  return true;
}

SoundServer &soundServer() {
  static SoundServer server(artifact("sound-server.log"));
  return server;
}

namespace {

// An empty home with its XDG folders inside, and the login session's runtime
// folder apart from it, as a user's session has.
std::map<std::string, std::string> session(const std::string &home) {
  std::map<std::string, std::string> environment = soundServer().clientEnvironment();
  environment.insert({{"HOME", home},
                      {"XDG_CACHE_HOME", home + "/.cache"},
                      {"XDG_CONFIG_HOME", home + "/.config"},
                      {"XDG_DATA_HOME", home + "/.local/share"},
                      {"XDG_STATE_HOME", home + "/.local/state"}});
  return environment;
}

} // namespace

ListenedProgram::ListenedProgram(const std::string &name)
    : home(makeTemporaryFolder("tovmere-home-")), stderrPath(artifact(name + ".stderr")),
      process({TOVMERE_PROGRAM}, session(home), stderrPath),
      window(x11.connected() ? x11.waitForWindow("tovmere", windowWait).value_or(0) : 0),
      page(x11, window) {
  // Activated, as a window manager does with a new window: keys reach it.
  if (window)
    x11.focus(window);
}

ListenedProgram::~ListenedProgram() {
  if (window)
    x11.requestClose(window);
  process.waitForExit(exitWait);
  std::filesystem::remove_all(home);
}

} // namespace tovmere::test
