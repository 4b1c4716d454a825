// A private sound server, and what it hears, for the benchmarks that let the
// real program play for a long time. The tests' sound harness does the work:
// the server, its capture sink, the recording and the dropout rule. One
// command per line on stdin, one answer line on stdout:
//
//   environment  -> NAME=value ... (what the program needs to play to this
//                   server) | none (the server did not start)
//   hear         -> <seconds> <dropouts> <dropped ms> <rms left> <rms right>
//                   <end s> [<at s>:<ms> ...] for what was recorded since the
//                   last `hear` (or the start): its length, its dropouts and
//                   their milliseconds, each channel's level, where it ends
//                   in the recording, and where each dropout starts and how
//                   long it is | none
//
// One recording runs throughout: a recorder started anew for each span makes
// the sound server reconfigure its sink, which a low-latency stream such as
// the web view's can hear as a dropout. What has been measured is cut out of
// the file (a hole, its size kept), so that a night's run holds at most one
// span on disk.
#include "audio_measure.h"
#include "child_process.h"
#include "sound_server.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <iomanip>
#include <iostream>
#include <string>
#include <vector>

using namespace tovmere::test;

namespace {

// Read this much at a time, so that a span of minutes is never held whole.
constexpr size_t chunkFrames = 10 * Recording::sampleRate;
constexpr size_t bytesPerFrame = 4;

struct Dropout {
  size_t at = 0;
  size_t frames = 0;
};

struct Heard {
  std::vector<Dropout> each;
  size_t frames = 0;
  size_t dropouts = 0;
  size_t droppedFrames = 0;
  double squaresLeft = 0;
  double squaresRight = 0;
};

// Frames [from, to) of the recording. `inDropout` says whether the frame
// before `from` was in a dropout, and then whether the last one is: a
// dropout across two chunks or two spans counts once.
Heard measure(const Recording &recording, size_t from, size_t to, bool &inDropout) {
  Heard heard;
  for (size_t at = from; at < to; at += chunkFrames) {
    const Stereo sound = recording.read(at, std::min(chunkFrames, to - at));
    const std::vector<FrameRange> gaps = dropouts(sound);
    for (const FrameRange &gap : gaps) {
      if (!(gap.begin == 0 && inDropout)) {
        ++heard.dropouts;
        heard.each.push_back({at + gap.begin, 0});
      }
      heard.droppedFrames += gap.frames();
      if (!heard.each.empty())
        heard.each.back().frames += gap.frames();
    }
    inDropout = !gaps.empty() && gaps.back().end == sound.frames();
    const double left = rms(sound.left), right = rms(sound.right);
    heard.squaresLeft += left * left * static_cast<double>(sound.frames());
    heard.squaresRight += right * right * static_cast<double>(sound.frames());
    heard.frames += sound.frames();
  }
  return heard;
}

// Gives the disk back for frames [0, to) of the file; the file keeps its size.
void freeMeasured(const std::string &path, size_t to) {
  const int file = open(path.c_str(), O_WRONLY);
  if (file < 0)
    return;
  fallocate(file, FALLOC_FL_PUNCH_HOLE | FALLOC_FL_KEEP_SIZE, 0,
            static_cast<off_t>(to * bytesPerFrame));
  close(file);
}

} // namespace

int main(int argc, char **argv) {
  const std::string folder = makeTemporaryFolder("tovmere-listener-");
  const std::string log = argc > 1 ? argv[1] : folder + "/sound-server.log";
  const std::string path = folder + "/recording.raw";
  {
    SoundServer server(log);
    std::unique_ptr<Recording> recording;
    if (server.ready())
      recording = std::make_unique<Recording>(server, path);
    size_t measured = 0;
    bool inDropout = false;
    std::string line;
    while (std::getline(std::cin, line)) {
      const std::string command = line.substr(0, line.find(' '));
      if (!recording || !recording->started()) {
        std::cout << "none" << std::endl;
      } else if (command == "environment") {
        for (const auto &[name, value] : server.clientEnvironment())
          std::cout << name << '=' << value << ' ';
        std::cout << std::endl;
      } else if (command == "hear") {
        const size_t recorded = recording->frames();
        const Heard heard = measure(*recording, measured, recorded, inDropout);
        freeMeasured(path, recorded);
        measured = recorded;
        const double frames = std::max<double>(1, static_cast<double>(heard.frames));
        std::cout << static_cast<double>(heard.frames) / Recording::sampleRate << ' '
                  << heard.dropouts << ' '
                  << 1000.0 * static_cast<double>(heard.droppedFrames) / Recording::sampleRate
                  << ' ' << std::sqrt(heard.squaresLeft / frames) << ' '
                  << std::sqrt(heard.squaresRight / frames) << ' ' << std::fixed
                  << std::setprecision(3) << static_cast<double>(recorded) / Recording::sampleRate;
        for (const Dropout &dropout : heard.each)
          std::cout << ' ' << static_cast<double>(dropout.at) / Recording::sampleRate << ':'
                    << 1000.0 * static_cast<double>(dropout.frames) / Recording::sampleRate;
        std::cout << std::defaultfloat << std::endl;
      } else {
        std::cout << "unknown" << std::endl;
      }
    }
  }
  std::filesystem::remove_all(folder);
}
