// The measurements the hearing tests rest on, checked on sound made here.
#include "audio_measure.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <random>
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

// Brown noise as the page makes it, white noise through a leaky integrator,
// at an RMS of about `level`; the same noise for the same seed.
std::vector<float> brownNoise(double level, size_t frames, unsigned seed) {
  std::mt19937 random(seed);
  std::uniform_real_distribution<double> white(-1, 1);
  std::vector<double> noise(frames);
  double y = 0, power = 0;
  for (double &sample : noise) {
    y = (y + 0.02 * white(random)) / 1.02;
    sample = y;
    power += y * y;
  }
  const double gain = level / std::sqrt(power / static_cast<double>(frames));
  std::vector<float> samples;
  for (double sample : noise)
    samples.push_back(static_cast<float>(gain * sample));
  return samples;
}

std::vector<float> plus(std::vector<float> a, const std::vector<float> &b) {
  for (size_t i = 0; i < a.size(); ++i)
    a[i] += b[i];
  return a;
}

TEST(AudioMeasure, ReadsTonesInNoiseBlockByBlockWithTheNoiseTakenOff) {
  // Two seconds of a tone at 0.002 in brown noise at 0.0018, the binaural
  // tones in the default mix, read in ten blocks of 200 ms. In one block the
  // noise alone reads as a sine of about 0.00025, more than the tolerance of
  // an absent tone; taken off, it leaves a few hundred-thousandths.
  const size_t frames = 2 * rate, block = rate / 5;
  for (unsigned seed = 1; seed <= 5; ++seed) {
    const std::vector<float> noise = brownNoise(0.0018, frames, seed);
    const std::vector<float> sound = plus(noise, sines({{220, 0.002}}, frames));
    EXPECT_NEAR(toneAmplitude(sound, block, 220, rate), 0.002, 0.0002) << "seed " << seed;
    EXPECT_LT(toneAmplitude(sound, block, 230, rate), 0.0002) << "seed " << seed;
    EXPECT_GT(toneAmplitude(std::span(noise).first(block), 230, rate), 0.00005)
        << "seed " << seed << ": one block without the noise taken off";
  }
  // Without noise, each tone of the pair reads exactly, the other not at all.
  const std::vector<float> pair = sines({{220, 0.002}, {230, 0.001}}, frames);
  EXPECT_NEAR(toneAmplitude(pair, block, 220, rate), 0.002, 0.000002);
  EXPECT_NEAR(toneAmplitude(pair, block, 230, rate), 0.001, 0.000002);
  EXPECT_NEAR(toneAmplitude(pair, block, 240, rate), 0, 0.000002);
}

TEST(AudioMeasure, FindsDropoutsAndTheWholeBlocksClearOfThem) {
  // Noise with a stretch where everything is exactly 0 for 1 ms, one for a
  // frame less, and one where only the left channel is.
  Stereo sound{brownNoise(0.0018, 20000, 7), brownNoise(0.0018, 20000, 8)};
  const auto zero = [&](size_t first, size_t count, bool both) {
    std::fill_n(sound.left.begin() + first, count, 0.0f);
    if (both)
      std::fill_n(sound.right.begin() + first, count, 0.0f);
  };
  zero(3000, dropoutFrames, true);
  zero(9000, dropoutFrames - 1, true);
  zero(12000, 2000, false);
  zero(16000, 1500, true);
  const std::vector<FrameRange> expected{{3000, 3000 + dropoutFrames}, {16000, 17500}};
  EXPECT_EQ(dropouts(sound), expected);
  EXPECT_EQ(droppedFrames(sound), dropoutFrames + 1500);
  // Blocks of 1,000 frames with a margin of 100: from 100 up to the first
  // dropout, after it, on through the short run and the silent left channel,
  // and after the second dropout up to 100 frames before the end.
  const std::vector<size_t> blocks{100,  1100,  3148,  4148,  5148,  6148,  7148,  8148,
                                   9148, 10148, 11148, 12148, 13148, 14148, 17600, 18600};
  EXPECT_EQ(clearBlocks(sound, 1000, 100), blocks);
  EXPECT_EQ(dropouts(Stereo{std::vector<float>(100), std::vector<float>(100)}),
            (std::vector<FrameRange>{{0, 100}}))
      << "silence throughout is one dropout";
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

TEST(AudioMeasure, CountsHowLongTheSoundIsHeardWithoutItsDropouts) {
  // Noise for 2,300 frames with a dropout of 500 in it, then silence.
  Stereo sound{brownNoise(0.0018, 4000, 3), brownNoise(0.0018, 4000, 4)};
  for (auto *channel : {&sound.left, &sound.right}) {
    std::fill(channel->begin() + 1000, channel->begin() + 1500, 0.0f);
    std::fill(channel->begin() + 2300, channel->end(), 0.0f);
  }
  EXPECT_EQ(heardBeforeSilence(sound, 100), 1800u);
  // Blocks counted from the end: the silence begins inside the last block
  // that sounds, and is silence, not a dropout.
  EXPECT_EQ(silentFrom(sound, 160), 2400u);
  EXPECT_EQ(heardBeforeSilence(sound, 160), 1900u);
}

} // namespace
} // namespace tovmere::test
