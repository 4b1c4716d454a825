#pragma once

#include <cstddef>
#include <span>
#include <string_view>
#include <vector>

namespace tovmere::test {

// Sound as two channels of samples, as fractions of full scale.
struct Stereo {
  std::vector<float> left;
  std::vector<float> right;
  size_t frames() const { return left.size(); }
  Stereo slice(size_t first, size_t count) const;
};

// 16-bit little-endian samples, left and right interleaved, as a sound
// server records them. A trailing partial frame is left out.
Stereo fromInterleavedS16(std::string_view bytes);

double rms(std::span<const float> samples);

// The peak amplitude of a sine of `frequency` in the samples: their discrete
// Fourier transform at that one frequency, under a Hann window so that noise
// and other tones away from it leak in as little as possible. The window is
// the periodic one: over n samples, a tone k cycles in those samples away
// from `frequency` reads as exactly nothing for every whole k of 2 or more.
double toneAmplitude(std::span<const float> samples, double frequency, double sampleRate);
// The same read block by block, over the consecutive blocks of `block`
// samples, for a steady tone in noise. A block reads a steady tone at its
// amplitude wherever its phase, and the noise near the frequency adds its
// power to the reading; so the readings are combined by power (the mean of
// their squares), and the noise's share is taken off: the mean power read
// four bins either side of the frequency (20 Hz for blocks of 200 ms),
// where no tone a whole number of bins away from it reads at all. Noise
// whose power falls with frequency as brown noise does near 220 Hz is
// estimated there within about 1 %. Nothing is left of a tone that is
// absent but chance: the result is 0 when the noise read more.
double toneAmplitude(std::span<const float> samples, size_t block, double frequency,
                     double sampleRate);

// The level below which the page's own meter reads "Silent".
constexpr double silentRms = 0.00001;

// Whether either channel is above silent.
bool sounds(const Stereo &sound);

// Frames [begin, end) of a recording.
struct FrameRange {
  size_t begin = 0;
  size_t end = 0;
  size_t frames() const { return end - begin; }
  bool operator==(const FrameRange &) const = default;
};

// Dropouts: stretches where the audio system played nothing of a stream that
// was sounding, as when the engine's audio thread misses its turn on a
// loaded machine (an underrun), and the sound server mixes silence in its
// place. A dropout is a run of at least `dropoutFrames` frames in which every
// channel is exactly 0. Only meaningful while some channel is expected to
// sound: the quietest sound heard in these tests is noise at an RMS of
// 0.0018, about 59 steps of 16 bits, which is exactly 0 in one frame of 160
// and stays 0 for the next frame about once in 30 (a recording of the
// default mix held 941 zeros, 31 of them pairs), so a natural run of 48
// zeros comes about once in 10^70 frames. Dropouts on a loaded machine last
// hundreds of frames or more.
constexpr size_t dropoutFrames = 48; // 1 ms at 48 kHz
// How far from a dropout sound counts as whole again: the sound server's
// resampler rings for some frames where a stream stops and starts.
constexpr size_t dropoutMargin = 240; // 5 ms
std::vector<FrameRange> dropouts(const Stereo &sound);
// The frames that the dropouts in the sound take up.
size_t droppedFrames(const Stereo &sound);
// Whole blocks of `block` frames that lie at least `margin` frames clear of
// every dropout and of the sound's end, taken from the start on: each begins
// where the one before ended, or `margin` frames after the dropout that
// spoilt it. Their first frames.
std::vector<size_t> clearBlocks(const Stereo &sound, size_t block, size_t margin);

// Where the sound falls silent for good: the start of the first block of
// `block` frames after which every block, on both channels, is silent; the
// number of frames when the last block still sounds.
size_t silentFrom(const Stereo &sound, size_t block);
// How long the sound is heard before it falls silent for good, in frames:
// silentFrom() less the dropouts before the silence. A dropout only delays
// what was still to play.
size_t heardBeforeSilence(const Stereo &sound, size_t block);

} // namespace tovmere::test
