#include "listening.h"

#include <filesystem>

namespace tovmere::test {
namespace {

std::map<std::string, std::string> session(const std::string &home) {
  std::map<std::string, std::string> environment = freshHome(home);
  for (const auto &[name, value] : soundServer().clientEnvironment())
    environment[name] = value;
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
