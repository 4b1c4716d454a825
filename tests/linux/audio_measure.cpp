/*
 * Turns recorded bytes into two channels of floats and measures level, tones, dropouts and final
 * silence in them. The functions keep no state between calls and build on one another: the
 * block-wise toneAmplitude() averages the single-block one, clearBlocks() and droppedFrames()
 * start from dropouts(), and heardBeforeSilence() combines silentFrom() with the dropouts ahead of
 * it. Dropouts are runs of samples exactly 0, whereas silence is judged by RMS against silentRms.
 */
#include "audio_measure.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <numbers>

namespace tovmere::test {

Stereo Stereo::slice(size_t first, size_t count) const {
  // Both ends are clamped to the sound, so a slice reaching past the end is shortened and one
  // starting there is empty.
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
    // The bytes are unsigned before they are joined, or a low byte of 0x80 or more would
    // sign-extend over the high one. Bytes 00 80 give 0x8000, which is -32768 as 16 bits and -1.0
    // as a fraction.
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
  // A single sample would get a window weight of 0, leaving a division by zero at the end.
  const size_t n = samples.size();
  if (n < 2)
    return 0;
  const double step = 2 * std::numbers::pi * frequency / sampleRate;
  double re = 0, im = 0, windowSum = 0;
  for (size_t i = 0; i < n; ++i) {
    const double window = 0.5 - 0.5 * std::cos(2 * std::numbers::pi * i / n);
    re += samples[i] * window * std::cos(step * i);
    im -= samples[i] * window * std::sin(step * i);
    windowSum += window;
  }
  // A sine of amplitude A gives |X| = A × (sum of the window) / 2.
  return 2 * std::hypot(re, im) / windowSum;
}

double toneAmplitude(std::span<const float> samples, size_t block, double frequency,
                     double sampleRate) {
  const size_t blocks = block ? samples.size() / block : 0;
  if (blocks == 0)
    return 0;
  // Four bins of sampleRate / block each: at 48 kHz, blocks of 9,600 frames give 4 * 48000 / 9600
  // = 20 Hz.
  const double beside = 4 * sampleRate / static_cast<double>(block);
  double tone = 0, noise = 0;
  for (size_t b = 0; b < blocks; ++b) {
    const std::span<const float> part = samples.subspan(b * block, block);
    tone += std::pow(toneAmplitude(part, frequency, sampleRate), 2);
    noise += (std::pow(toneAmplitude(part, frequency - beside, sampleRate), 2) +
              std::pow(toneAmplitude(part, frequency + beside, sampleRate), 2)) /
             2;
  }
  return std::sqrt(std::max(0.0, tone - noise) / static_cast<double>(blocks));
}

std::vector<FrameRange> dropouts(const Stereo &sound) {
  std::vector<FrameRange> found;
  size_t run = 0;
  // Goes one step past the last frame, so that a run reaching the end of the sound is closed and
  // counted too.
  for (size_t frame = 0; frame <= sound.frames(); ++frame) {
    if (frame < sound.frames() && sound.left[frame] == 0 && sound.right[frame] == 0) {
      ++run;
      continue;
    }
    if (run >= dropoutFrames)
      found.push_back({frame - run, frame});
    run = 0;
  }
  return found;
}

size_t droppedFrames(const Stereo &sound) {
  size_t frames = 0;
  for (const FrameRange &dropout : dropouts(sound))
    frames += dropout.frames();
  return frames;
}

std::vector<size_t> clearBlocks(const Stereo &sound, size_t block, size_t margin) {
  std::vector<size_t> blocks;
  const std::vector<FrameRange> gaps = dropouts(sound);
  auto gap = gaps.begin();
  // A block size of 0 would never advance, so it yields no blocks.
  for (size_t at = margin; block > 0 && at + block + margin <= sound.frames();) {
    // Dropouts that end more than a margin before the block are behind it.
    while (gap != gaps.end() && gap->end + margin <= at)
      ++gap;
    if (gap != gaps.end() && gap->begin < at + block + margin) {
      // This start lies beyond the current one, since the dropout was not skipped above, and the
      // next pass skips it. With a margin of 100, a dropout ending at 17500 moves the start to
      // 17600.
      at = gap->end + margin;
      continue;
    }
    blocks.push_back(at);
    at += block;
  }
  return blocks;
}

bool sounds(const Stereo &sound) {
  return rms(sound.left) >= silentRms || rms(sound.right) >= silentRms;
}

size_t silentFrom(const Stereo &sound, size_t block) {
  size_t from = sound.frames();
  // From the end backwards, while the blocks stay silent.
  while (from > 0) {
    // Blocks are counted back from the end, so the one at the start of the sound may be shorter.
    const size_t start = from >= block ? from - block : 0;
    const std::span<const float> left(sound.left.data() + start, from - start);
    const std::span<const float> right(sound.right.data() + start, from - start);
    if (rms(left) >= silentRms || rms(right) >= silentRms)
      break;
    from = start;
  }
  return from;
}

size_t heardBeforeSilence(const Stereo &sound, size_t block) {
  const size_t silent = silentFrom(sound, block);
  // With sound up to 2300 of 4000 frames and blocks of 160, silentFrom() gives 2400. The zeros
  // from 2300 end exactly there and are not subtracted; an earlier dropout of 500 is, leaving
  // 1900.
  size_t heard = silent;
  // The silence itself may begin inside the last block that sounds.
  for (const FrameRange &dropout : dropouts(sound.slice(0, silent)))
    if (dropout.end < silent)
      heard -= dropout.frames();
  return heard;
}

} // namespace tovmere::test
