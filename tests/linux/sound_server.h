#pragma once

#include "audio_measure.h"
#include "child_process.h"

#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>

namespace tovmere::test {

// A private PulseAudio server in a runtime folder of its own, whose default
// (and only) sink, "capture", plays to nowhere: what a program plays there
// can be recorded from the sink's monitor. Dropping it ends the server and
// removes its folder.
class SoundServer {
public:
  // The server's own messages go to `logPath`.
  explicit SoundServer(const std::string &logPath);
  ~SoundServer();
  SoundServer(const SoundServer &) = delete;
  SoundServer &operator=(const SoundServer &) = delete;

  // Whether the server answers and has "capture" as its default sink.
  bool ready() const { return ready_; }
  // The login session's runtime folder, where the server has its socket.
  const std::string &runtimeFolder() const { return folder_; }
  // What a program's environment needs to play to this server and no other:
  // the runtime folder, and the server named outright with its cookie, so
  // that no client starts a server of its own.
  std::map<std::string, std::string> clientEnvironment() const;

private:
  std::string folder_;
  std::unique_ptr<ChildProcess> daemon_;
  bool ready_ = false;
};

// The sound server every program of this test run plays to, started on first
// use; its log is an artifact.
SoundServer &soundServer();

// What reaches the capture sink from the moment the recording starts, as
// 16-bit stereo at `sampleRate`. The recording is the clock of a hearing
// test: frame counts are times, whatever the machine's load.
class Recording {
public:
  static constexpr int sampleRate = 48000;

  Recording(const SoundServer &server, const std::string &path);
  ~Recording();
  Recording(const Recording &) = delete;
  Recording &operator=(const Recording &) = delete;

  // Whether frames arrive: the monitor records silence while nothing plays.
  bool started() const { return started_; }
  // Frames recorded so far.
  size_t frames() const;
  // Waits until `count` frames are recorded; false if they were not within
  // `timeout`.
  bool waitForFrames(size_t count, std::chrono::milliseconds timeout) const;
  Stereo read(size_t first, size_t count) const;

  static size_t framesIn(std::chrono::milliseconds span) {
    return static_cast<size_t>(span.count()) * sampleRate / 1000;
  }

private:
  std::string path_;
  std::unique_ptr<ChildProcess> recorder_;
  bool started_ = false;
};

// Reads the recording from `from` on in blocks of `block` frames, waiting
// for frames as they come, until a block passes the check: its first frame,
// or nothing if none did before `timeout` (of the recording's own time).
std::optional<size_t> firstBlock(const Recording &recording, size_t from,
                                 std::chrono::milliseconds block,
                                 const std::function<bool(const Stereo &)> &check,
                                 std::chrono::milliseconds timeout);

// Waits until the recording, from `from` on, carries sound; where it starts.
std::optional<size_t> firstSound(const Recording &recording, size_t from);

// The sound after a change heard at `changed`, once it has settled: the
// blocks that expected_sound.h's tolerances are for, end to end.
struct SteadySound {
  Stereo sound;             // `measuredBlocks` blocks of `measuredBlock`, end to end
  size_t droppedFrames = 0; // in dropouts among them, left out
};
// `sounding`: whether any channel is expected to sound. Then only whole
// blocks clear of dropouts count, waiting for more sound as long as
// dropouts take some (at most `measuringLimit` of the recording); silence
// is measured as it comes, dropouts and all. Nothing if the recording
// stopped, or too few blocks were clear.
std::optional<SteadySound> steadySound(const Recording &recording, size_t changed, bool sounding);

} // namespace tovmere::test
