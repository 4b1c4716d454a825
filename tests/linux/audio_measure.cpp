#include "audio_measure.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <numbers>

namespace tovmere::test {

Stereo Stereo::slice(size_t first, size_t count) const {
  const size_t begin = std::min(first, frames());
  const size_t end = std::min(first + count, frames());
  return {{left.begin() + begin, left.begin() + end}, {right.begin() + begin, right.begin() + end}};
}

Stereo fromInterleavedS16(std::string_view bytes) {
  Stereo sound;
  const size_t frames = bytes.size() / 4;
  sound.left.reserve(frames);
  sound.right.reserve(frames);
  const auto sample = [&](size_t at) {
    const auto low = static_cast<std::uint8_t>(bytes[at]);
    const auto high = static_cast<std::uint8_t>(bytes[at + 1]);
    return static_cast<float>(static_cast<std::int16_t>(low | high << 8)) / 32768.0f;
  };
  for (size_t frame = 0; frame < frames; ++frame) {
    sound.left.push_back(sample(4 * frame));
    sound.right.push_back(sample(4 * frame + 2));
  }
  return sound;
}

double rms(std::span<const float> samples) {
  if (samples.empty())
    return 0;
  double sum = 0;
  for (float sample : samples)
    sum += static_cast<double>(sample) * sample;
  return std::sqrt(sum / static_cast<double>(samples.size()));
}

double toneAmplitude(std::span<const float> samples, double frequency, double sampleRate) {
  const size_t n = samples.size();
  if (n < 2)
    return 0;
  const double step = 2 * std::numbers::pi * frequency / sampleRate;
  double re = 0, im = 0, windowSum = 0;
  for (size_t i = 0; i < n; ++i) {
    const double window = 0.5 - 0.5 * std::cos(2 * std::numbers::pi * i / (n - 1));
    re += samples[i] * window * std::cos(step * i);
    im -= samples[i] * window * std::sin(step * i);
    windowSum += window;
  }
  // A sine of amplitude A gives |X| = A × (sum of the window) / 2.
  return 2 * std::hypot(re, im) / windowSum;
}

bool sounds(const Stereo &sound) {
  return rms(sound.left) >= silentRms || rms(sound.right) >= silentRms;
}

size_t silentFrom(const Stereo &sound, size_t block) {
  size_t from = sound.frames();
  // From the end backwards, while the blocks stay silent.
  while (from > 0) {
    const size_t start = from >= block ? from - block : 0;
    const std::span<const float> left(sound.left.data() + start, from - start);
    const std::span<const float> right(sound.right.data() + start, from - start);
    if (rms(left) >= silentRms || rms(right) >= silentRms)
      break;
    from = start;
  }
  return from;
}

} // namespace tovmere::test
