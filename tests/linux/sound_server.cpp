#include "sound_server.h"

#include "expected_sound.h"
#include "program_environment.h"

#include <filesystem>
#include <fstream>
#include <thread>

namespace tovmere::test {
namespace {

using namespace std::chrono_literals;

// Generous: the machines running these tests are shared and slow.
constexpr auto startWait = 60s;

// Runs a sound server client to its end; true if it succeeded.
bool client(const std::vector<std::string> &arguments,
            const std::map<std::string, std::string> &environment, const std::string &logPath) {
  ChildProcess process(arguments, environment, logPath);
  return process.waitForExit(30s) == 0;
}

} // namespace

SoundServer::SoundServer(const std::string &logPath)
    : folder_(makeTemporaryFolder("tovmere-sound-")) {
  // -n: no configuration of the machine's, only these two modules. The
  // server's home (its cookie) lies in its folder too.
  std::map<std::string, std::string> environment = clientEnvironment();
  environment["HOME"] = folder_ + "/home";
  environment["XDG_CONFIG_HOME"] = "";
  daemon_ = std::make_unique<ChildProcess>(
      std::vector<std::string>{TOVMERE_PULSEAUDIO, "-n", "--daemonize=no", "--exit-idle-time=-1",
                               "-L", "module-null-sink sink_name=capture", "-L",
                               "module-native-protocol-unix"},
      environment, logPath);
  const std::string clientLog = logPath + ".client";
  const auto deadline = std::chrono::steady_clock::now() + startWait;
  // A client fails until the server answers.
  while (daemon_->started() && !daemon_->waitForExit(0ms)) {
    ready_ = client({TOVMERE_PACTL, "set-default-sink", "capture"}, clientEnvironment(), clientLog);
    if (ready_ || std::chrono::steady_clock::now() >= deadline)
      break;
    std::this_thread::sleep_for(200ms);
  }
}

SoundServer::~SoundServer() {
  daemon_.reset();
  std::filesystem::remove_all(folder_);
}

SoundServer &soundServer() {
  static SoundServer server(artifact("sound-server.log"));
  return server;
}

std::map<std::string, std::string> SoundServer::clientEnvironment() const {
  // The server's cookie, which it keeps in its home: a client finding none
  // would write one into its own home, as the sound system's client does in
  // an empty home.
  return {{"XDG_RUNTIME_DIR", folder_},
          {"PULSE_SERVER", "unix:" + folder_ + "/pulse/native"},
          {"PULSE_COOKIE", folder_ + "/home/.config/pulse/cookie"}};
}

Recording::Recording(const SoundServer &server, const std::string &path) : path_(path) {
  std::filesystem::remove(path_);
  // A short latency: frames reach the file within some tens of
  // milliseconds of their playing, so that the count of frames recorded
  // when the test acts marks that moment in the recording.
  recorder_ = std::make_unique<ChildProcess>(
      std::vector<std::string>{TOVMERE_PAREC, "-d", "capture.monitor", "--format=s16le",
                               "--rate=" + std::to_string(sampleRate), "--channels=2",
                               "--latency-msec=20", path_},
      server.clientEnvironment(), path_ + ".stderr");
  started_ = recorder_->started() && waitForFrames(1, startWait);
}

Recording::~Recording() { recorder_.reset(); }

size_t Recording::frames() const {
  std::error_code missing;
  const auto bytes = std::filesystem::file_size(path_, missing);
  return missing ? 0 : static_cast<size_t>(bytes / 4);
}

bool Recording::waitForFrames(size_t count, std::chrono::milliseconds timeout) const {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  while (frames() < count) {
    if (std::chrono::steady_clock::now() >= deadline || recorder_->waitForExit(0ms))
      return false;
    std::this_thread::sleep_for(20ms);
  }
  return true;
}

Stereo Recording::read(size_t first, size_t count) const {
  std::ifstream file(path_, std::ios::binary);
  file.seekg(static_cast<std::streamoff>(first * 4));
  std::string bytes(count * 4, '\0');
  file.read(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  bytes.resize(static_cast<size_t>(file.gcount()));
  return fromInterleavedS16(bytes);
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

std::optional<size_t> firstSound(const Recording &recording, size_t from) {
  return firstBlock(recording, from, 100ms, sounds, 60s);
}

std::optional<SteadySound> steadySound(const Recording &recording, size_t changed, bool sounding) {
  const size_t from = changed + Recording::framesIn(settling);
  const size_t block = Recording::framesIn(measuredBlock);
  const size_t wanted = block * measuredBlocks;
  if (!sounding) {
    if (!recording.waitForFrames(from + wanted, measuredBlock * measuredBlocks + 60s))
      return std::nullopt;
    return SteadySound{recording.read(from, wanted), 0};
  }
  // More of the recording, a second at a time, until enough blocks are clear.
  const size_t limit = from + Recording::framesIn(measuringLimit);
  for (size_t end = from + wanted + 2 * dropoutMargin; end <= limit;
       end += Recording::framesIn(1s)) {
    if (!recording.waitForFrames(end, measuringLimit + 60s))
      return std::nullopt;
    const Stereo sound = recording.read(from, end - from);
    const std::vector<size_t> blocks = clearBlocks(sound, block, dropoutMargin);
    if (blocks.size() < measuredBlocks)
      continue;
    SteadySound steady;
    for (size_t b = 0; b < measuredBlocks; ++b) {
      const Stereo part = sound.slice(blocks[b], block);
      steady.sound.left.insert(steady.sound.left.end(), part.left.begin(), part.left.end());
      steady.sound.right.insert(steady.sound.right.end(), part.right.begin(), part.right.end());
    }
    const size_t last = blocks[measuredBlocks - 1] + block;
    steady.droppedFrames = droppedFrames(sound.slice(0, last));
    return steady;
  }
  return std::nullopt;
}

} // namespace tovmere::test
