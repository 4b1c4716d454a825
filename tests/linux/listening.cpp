#include "listening.h"

#include "expected_sound.h"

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

std::optional<size_t> firstBlock(const Recording &recording, size_t from,
                                 std::chrono::milliseconds block,
                                 const std::function<bool(const Stereo &)> &check,
                                 std::chrono::milliseconds timeout) {
  const size_t blockFrames = Recording::framesIn(block);
  const size_t end = from + Recording::framesIn(timeout);
  for (size_t at = from; at < end; at += blockFrames) {
    // The recording runs in real time: a block arrives within its own length,
    // and a recorder that stalls far longer has failed.
    if (!recording.waitForFrames(at + blockFrames, block + 30s))
      return std::nullopt;
    if (check(recording.read(at, blockFrames)))
      return at;
  }
  return std::nullopt;
}

bool sounds(const Stereo &sound) {
  return rms(sound.left) >= silentRms || rms(sound.right) >= silentRms;
}

std::optional<size_t> firstSound(const Recording &recording, size_t from) {
  return firstBlock(recording, from, 100ms, sounds, 60s);
}

std::optional<Stereo> steadySound(const Recording &recording, size_t changed) {
  const size_t from = changed + Recording::framesIn(settling);
  const size_t count = Recording::framesIn(measured);
  if (!recording.waitForFrames(from + count, measured + 60s))
    return std::nullopt;
  return recording.read(from, count);
}

} // namespace tovmere::test
