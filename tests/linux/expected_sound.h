#pragma once

// What reaches each channel of the sound server's sink while the program
// plays, worked out from the sound's own gain chain rather than from any
// recording: each noise buffer is brought to an RMS of 0.18; the master gain
// is 0.25 × (Volume ÷ 100)²; each binaural tone is a unit sine under the tone
// gain 0.2 × Binaural tones ÷ 100, the left at 220 Hz and the right at 220 Hz
// plus the Beat spacing; the stereo panner then applies the equal-power law
// at Balance ÷ 100.

#include <chrono>

namespace tovmere::test {

constexpr double noiseRms = 0.18;
constexpr double tones[2] = {220, 230}; // left, right, at the default Beat spacing 10

// The controls that matter here; the others keep their defaults (brown
// noise, Tone "Open", Ambience 100, Beat spacing 10).
struct Mix {
  int volume = 20;
  int binaural = 0;
  int balance = 0;
};

// Per channel (0 left, 1 right): the RMS level, and the amplitude of each of
// the two tones in it, tone[channel][0 for 220 Hz, 1 for 230 Hz].
struct Expected {
  double rms[2];
  double tone[2][2];
};

Expected expectedFor(const Mix &mix);

// Tolerances. A level is measured over two seconds of noise, which is only
// an estimate of the buffer's level: brown noise is white noise through the
// leaky integrator y ← (y + 0.02w) ÷ 1.02, whose samples stay correlated
// (a = 1 ÷ 1.02), so N samples weigh as N(1 − a²) ÷ (1 + a²) independent
// ones. At the view's 44.1 kHz that is about 1,750 for two seconds, and the
// RMS estimate spreads by √(1 ÷ (2 × 1,750)) ≈ 1.7 %. 10 % is six times that,
// and leaves room for the 20 kHz low-pass and resampling, which take well
// under 1 %.
constexpr double levelTolerance = 0.10;
// A tone is read under a two-second Hann window, whose bin takes in the
// brown noise near 220 Hz: at Volume 20 that noise reads as a sine of about
// 0.00007, under 4 % of a tone at Binaural tones 100 (0.002). ±15 % is well
// over three times that; a tone that is absent reads below 20 % of the
// channel's own tone.
constexpr double toneTolerance = 0.15;
constexpr double absentTone = 0.20;
// How much is measured, once a change has been heard and the parameters have
// settled: they approach their targets with a 40 ms time constant (within
// 1 % after 0.2 s), and a background fades in over 0.15 s.
constexpr std::chrono::milliseconds measured{2000};
constexpr std::chrono::milliseconds settling{500};

} // namespace tovmere::test
