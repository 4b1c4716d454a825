#include "expected_sound.h"

#include <array>
#include <cmath>
#include <numbers>

namespace tovmere::test {

Expected expectedFor(const Mix &mix) {
  const double master = 0.25 * (mix.volume / 100.0) * (mix.volume / 100.0);
  const double noise = noiseRms * mix.ambience / 100.0 * master;    // each channel
  const double toneAmplitude = 0.2 * mix.binaural / 100.0 * master; // each tone
  // The stereo panner's equal-power law for a stereo input, as a matrix
  // from the input channels to the output channels: at pan p ≤ 0, with
  // x = p + 1, left = inL + cos(xπ/2) × inR and right = sin(xπ/2) × inR; at
  // p > 0, with x = p, left = cos(xπ/2) × inL and right = inR + sin(xπ/2) × inL.
  const double pan = mix.balance / 100.0;
  const double x = pan <= 0 ? pan + 1 : pan;
  // cos(π/2) is 0, not the 6e-17 of floating point.
  const auto exact = [](double value) { return std::abs(value) < 1e-12 ? 0.0 : value; };
  const double c = exact(std::cos(x * std::numbers::pi / 2));
  const double s = exact(std::sin(x * std::numbers::pi / 2));
  using Matrix = std::array<std::array<double, 2>, 2>;
  const Matrix m = pan <= 0 ? Matrix{{{1, c}, {0, s}}} : Matrix{{{c, 0}, {s, 1}}};
  Expected expected{};
  for (int out = 0; out < 2; ++out) {
    double power = 0;
    for (int in = 0; in < 2; ++in) {
      // The two noise channels are independent and the two tones 10 Hz
      // apart: their powers add.
      expected.tone[out][in] = m[out][in] * toneAmplitude;
      power += std::pow(m[out][in] * noise, 2) + std::pow(expected.tone[out][in], 2) / 2;
    }
    expected.rms[out] = std::sqrt(power);
  }
  return expected;
}

} // namespace tovmere::test
