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
// and other tones away from it leak in as little as possible.
double toneAmplitude(std::span<const float> samples, double frequency, double sampleRate);

// The level below which the page's own meter reads "Silent".
constexpr double silentRms = 0.00001;

// Whether either channel is above silent.
bool sounds(const Stereo &sound);

// Where the sound falls silent for good: the start of the first block of
// `block` frames after which every block, on both channels, is silent; the
// number of frames when the last block still sounds.
size_t silentFrom(const Stereo &sound, size_t block);

} // namespace tovmere::test
