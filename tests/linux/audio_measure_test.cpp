// The measurements the hearing tests rest on, checked on sound made here.
#include "audio_measure.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <string>

namespace tovmere::test {
namespace {

constexpr double rate = 48000;

std::vector<float> sines(std::initializer_list<std::pair<double, double>> tones, size_t frames) {
  std::vector<float> samples(frames);
  for (size_t i = 0; i < frames; ++i)
    for (const auto &[frequency, amplitude] : tones)
      samples[i] +=
          static_cast<float>(amplitude * std::sin(2 * std::numbers::pi * frequency * i / rate));
  return samples;
}

TEST(AudioMeasure, ReadsEachToneOfAMixAtItsAmplitude) {
  // Two seconds holding a tone pair 10 Hz apart, the smaller one at half the
  // other's amplitude, as quiet as the page's binaural tones.
  const std::vector<float> pair = sines({{220, 0.002}, {230, 0.001}}, 2 * rate);
  const struct {
    double frequency, amplitude;
  } cases[] = {{220, 0.002}, {230, 0.001}, {240, 0}, {210, 0}, {1000, 0}};
  for (const auto &tone : cases)
    EXPECT_NEAR(toneAmplitude(pair, tone.frequency, rate), tone.amplitude, 0.00002)
        << tone.frequency << " Hz";
  EXPECT_NEAR(rms(pair), std::sqrt(0.002 * 0.002 / 2 + 0.001 * 0.001 / 2), 1e-6);
}

TEST(AudioMeasure, ReadsSixteenBitFramesAsLeftAndRight) {
  // Frames (-32768, 16384) and (32767, -1), then half a frame that is not one.
  const std::string bytes("\x00\x80\x00\x40\xff\x7f\xff\xff\x01", 9);
  const Stereo sound = fromInterleavedS16(bytes);
  ASSERT_EQ(sound.frames(), 2u);
  EXPECT_EQ(sound.left[0], -1.0f);
  EXPECT_EQ(sound.right[0], 0.5f);
  EXPECT_FLOAT_EQ(sound.left[1], 32767.0f / 32768);
  EXPECT_FLOAT_EQ(sound.right[1], -1.0f / 32768);
}

TEST(AudioMeasure, FindsWhereTheSoundFallsSilentForGood) {
  Stereo sound;
  sound.left = sines({{440, 0.01}}, 1000);
  sound.right.assign(1000, 0.0f);
  // Silence after a gap of sound on the right only: the gap counts as sound.
  sound.left.resize(3000, 0.0f);
  sound.right.resize(3000, 0.0f);
  sound.right[1510] = 0.01f;
  sound.left.resize(5000, 0.0f);
  sound.right.resize(5000, 0.0f);
  EXPECT_EQ(silentFrom(sound, 100), 1600u);
  EXPECT_EQ(silentFrom(sound.slice(1600, 3400), 100), 0u) << "all silent";
  EXPECT_EQ(silentFrom(sound.slice(0, 1000), 100), 1000u) << "still sounding at the end";
}

} // namespace
} // namespace tovmere::test
