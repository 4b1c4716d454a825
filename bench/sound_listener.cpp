// A private sound server, and what it hears, for the benchmarks that let the
// real program play for a long time. The tests' sound harness does the work:
// the server, its capture sink, the recording and the dropout rule. One
// command per line on stdin, one answer line on stdout:
//
//   environment  -> NAME=value ... (what the program needs to play to this
//                   server) | none (the server did not start)
//   hear         -> <seconds> <dropouts> <dropped ms> <rms left> <rms right>
//                   for what was recorded since the last `hear` (or the
//                   start), then a new recording begins | none
//
// Each span is recorded to a file of its own, measured and removed, so that a
// night's run never holds more than one span on disk.
#include "audio_measure.h"
#include "child_process.h"
#include "sound_server.h"

#include <cmath>
#include <filesystem>
#include <iostream>
#include <memory>
#include <sstream>
#include <string>

using namespace tovmere::test;

namespace {

// Read this much at a time, so that a span of minutes is never held whole.
constexpr size_t chunkFrames = 10 * Recording::sampleRate;

struct Heard {
  size_t frames = 0;
  size_t dropouts = 0;
  size_t droppedFrames = 0;
  double squaresLeft = 0;
  double squaresRight = 0;
};

Heard measure(const Recording &recording) {
  Heard heard;
  const size_t total = recording.frames();
  bool endedInDropout = false; // a dropout across two chunks counts once
  for (size_t at = 0; at < total; at += chunkFrames) {
    const Stereo sound = recording.read(at, std::min(chunkFrames, total - at));
    const std::vector<FrameRange> gaps = dropouts(sound);
    for (const FrameRange &gap : gaps) {
      if (!(gap.begin == 0 && endedInDropout))
        ++heard.dropouts;
      heard.droppedFrames += gap.frames();
    }
    endedInDropout = !gaps.empty() && gaps.back().end == sound.frames();
    const double left = rms(sound.left), right = rms(sound.right);
    heard.squaresLeft += left * left * static_cast<double>(sound.frames());
    heard.squaresRight += right * right * static_cast<double>(sound.frames());
    heard.frames += sound.frames();
  }
  return heard;
}

} // namespace

int main(int argc, char **argv) {
  const std::string folder = makeTemporaryFolder("tovmere-listener-");
  const std::string log = argc > 1 ? argv[1] : folder + "/sound-server.log";
  {
    SoundServer server(log);
    int span = 0;
    const auto nextPath = [&] { return folder + "/span-" + std::to_string(span++) + ".raw"; };
    std::unique_ptr<Recording> recording;
    if (server.ready())
      recording = std::make_unique<Recording>(server, nextPath());
    std::string line;
    while (std::getline(std::cin, line)) {
      std::istringstream words(line);
      std::string command;
      words >> command;
      if (!server.ready() || !recording) {
        std::cout << "none" << std::endl;
      } else if (command == "environment") {
        for (const auto &[name, value] : server.clientEnvironment())
          std::cout << name << '=' << value << ' ';
        std::cout << std::endl;
      } else if (command == "hear") {
        // The next span starts before this one ends: the two overlap by a
        // moment rather than leave a gap unheard.
        const std::string path = folder + "/span-" + std::to_string(span - 1) + ".raw";
        auto next = std::make_unique<Recording>(server, nextPath());
        const Heard heard = measure(*recording);
        recording = std::move(next);
        std::filesystem::remove(path);
        const double frames = std::max<double>(1, static_cast<double>(heard.frames));
        std::cout << static_cast<double>(heard.frames) / Recording::sampleRate << ' '
                  << heard.dropouts << ' '
                  << 1000.0 * static_cast<double>(heard.droppedFrames) / Recording::sampleRate
                  << ' ' << std::sqrt(heard.squaresLeft / frames) << ' '
                  << std::sqrt(heard.squaresRight / frames) << std::endl;
      } else {
        std::cout << "unknown" << std::endl;
      }
    }
  }
  std::filesystem::remove_all(folder);
}
